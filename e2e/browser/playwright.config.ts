import { existsSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig, devices } from '@playwright/test';

// The test code reckons dates in the same zone as the page: Taipei, where the users are.
process.env.TZ = 'Asia/Taipei';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const port = Number(process.env.BROWSER_E2E_PORT ?? 4319);

// These tests check the shipped bundle, not the dev server, so a missing build is a setup error.
if (!existsSync(resolve(root, 'dist/index.html'))) {
  throw new Error('dist/index.html is missing: run `npm run build` before `npm run test:browser`.');
}

export default defineConfig({
  testDir: '.',
  testMatch: '**/*.spec.ts',
  // Kept apart from test-results/ itself, which Playwright would otherwise wipe along with unit.json.
  outputDir: resolve(root, 'test-results/browser-artifacts'),
  fullyParallel: false,
  forbidOnly: !!process.env.CI,
  retries: 0,
  workers: 1,
  reporter: [['list'], ['json', { outputFile: resolve(root, 'test-results/browser.json') }]],
  use: {
    baseURL: `http://127.0.0.1:${port}`,
    locale: 'zh-TW',
    timezoneId: 'Asia/Taipei',
    trace: 'retain-on-failure',
  },
  projects: [
    {
      name: 'chromium',
      use: {
        ...devices['Desktop Chrome'],
        // Debian's Chromium; Playwright's own browser downloads are not available here.
        launchOptions: {
          executablePath: '/usr/bin/chromium',
          args: [
            '--no-sandbox',
            '--disable-gpu',
            '--disable-quic',
            '--no-first-run',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
          ],
        },
      },
    },
  ],
  webServer: {
    command: 'npm run preview',
    cwd: root,
    env: { PORT: String(port) },
    url: `http://127.0.0.1:${port}/`,
    reuseExistingServer: !process.env.CI,
    stdout: 'ignore',
    stderr: 'pipe',
  },
});
