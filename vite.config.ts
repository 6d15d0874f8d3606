import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';
import { cataloguePlugin } from './tools/catalogue-plugin.ts';
import { phoneBuildPlugin } from './tools/phone-build-plugin.ts';

// Tests run in Taipei, where the users are: on a machine in UTC, a slip between local and UTC
// dates would otherwise go unseen (07:00 in Taipei is still the day before in UTC).
process.env.TZ = 'Asia/Taipei';

// `--mode phone`: the installable offline web app for phones and tablets, in dist-phone/. Its
// addresses are relative, so a shop may serve it from any folder of its web server.
export default defineConfig(({ mode }) => {
  const phone = mode === 'phone';
  return {
    base: phone ? './' : '/',
    plugins: [react(), cataloguePlugin(process.env.VCM_CATALOGUE), phoneBuildPlugin()],
    build: {
      outDir: phone ? 'dist-phone' : 'dist',
      emptyOutDir: true,
      sourcemap: false,
    },
    test: {
      environment: 'jsdom',
      include: ['{app,casework,quotes,ui,state,platform,core,tools}/**/*.test.{ts,tsx}'],
      exclude: ['e2e/**', 'node_modules/**', 'dist/**', 'dist-phone/**'],
      setupFiles: ['./app/test-setup.ts'],
      // Above the waits of findBy and waitFor (app/test-setup.ts), so that a slow wait fails as
      // the state it waited for, not as a test out of time.
      testTimeout: 30000,
      reporters: ['default', 'json'],
      outputFile: { json: 'test-results/unit.json' },
    },
  };
});
