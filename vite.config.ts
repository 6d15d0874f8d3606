import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';
import { cataloguePlugin } from './tools/catalogue-plugin.ts';

// Tests run in Taipei, where the users are: on a machine in UTC, a slip between local and UTC
// dates would otherwise go unseen (07:00 in Taipei is still the day before in UTC).
process.env.TZ = 'Asia/Taipei';

export default defineConfig({
  plugins: [react(), cataloguePlugin(process.env.VCM_CATALOGUE)],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: false,
  },
  test: {
    environment: 'jsdom',
    include: ['{app,casework,quotes,ui,state,platform,core,tools}/**/*.test.{ts,tsx}'],
    exclude: ['e2e/**', 'node_modules/**', 'dist/**'],
    setupFiles: ['./app/test-setup.ts'],
    // Above the waits of findBy and waitFor (app/test-setup.ts), so that a slow wait fails as
    // the state it waited for, not as a test out of time.
    testTimeout: 30000,
    reporters: ['default', 'json'],
    outputFile: { json: 'test-results/unit.json' },
  },
});
