// Builds core-entry.ts into one script that can be run in a page.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { build } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const outDir = path.resolve(here, '../../test-results/core-bundle');

let built;

/** Script text that defines `window.vcmCore` when run in a page (built once per process). */
export function coreBundle() {
  built ??= buildBundle();
  return built;
}

async function buildBundle() {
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

/** The same bundle run here, in Node: the core the page uses, for building fixture folders. */
export async function loadCore() {
  const code = await coreBundle();
  globalThis.window = globalThis;
  vm.runInThisContext(code);
  return globalThis.vcmCore;
}

/** The real program with the bundle run in its page, for tests of core code over the host. */
export async function startHostWithCore(options) {
  // Imported here: the benchmarks load this file without wanting the program's harness.
  const { startHost } = await import('./harness.mjs');
  const code = await coreBundle();
  const host = await startHost(options);
  await host.browser.execute(code);
  return host;
}
