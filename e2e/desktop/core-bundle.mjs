// Builds core-entry.ts into one script that can be run in a page.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const outDir = path.resolve(here, '../../test-results/core-bundle');

/** Script text that defines `window.vcmCore` when run in a page. */
export async function coreBundle() {
  await build({
    configFile: false,
    logLevel: 'silent',
    build: {
      outDir,
      emptyOutDir: true,
      minify: false,
      lib: {
        entry: path.join(here, 'core-entry.ts'),
        name: 'vcmCore',
        formats: ['iife'],
        fileName: () => 'core.js',
      },
    },
  });
  const code = await readFile(path.join(outDir, 'core.js'), 'utf8');
  return `${code}\nwindow.vcmCore = vcmCore;`;
}
