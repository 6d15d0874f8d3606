// Times loading a whole data folder the way the application does, through
// the real desktop program, against the floor of one process reading and
// parsing the same files directly, in the same run.
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import { coreBundle } from '../../e2e/desktop/core-bundle.mjs';
import { startHost } from '../../e2e/desktop/harness.mjs';
import { machineLoad, median } from '../stats.mjs';
import { generateDataFolder } from './generate.mjs';

const RUNS = Number(process.env.RUNS ?? 7);

async function floor(root) {
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const t = performance.now();
    const docs = ['settings.json', 'customers.json', 'order-library.json'].map((n) =>
      readFile(path.join(root, n), 'utf8').then(JSON.parse),
    );
    const folders = await readdir(path.join(root, 'cases'));
    const cases = folders.map((f) =>
      readFile(path.join(root, 'cases', f, 'case.json'), 'utf8').then(JSON.parse),
    );
    await Promise.all([...docs, ...cases]);
    times.push(performance.now() - t);
  }
  return median(times);
}

const code = await coreBundle();
globalThis.window = globalThis;
// The same bundle the page runs builds the fixture folders here.
vm.runInThisContext(code);
const core = globalThis.vcmCore;

const host = await startHost();
const work = await mkdtemp(path.join(tmpdir(), 'vcm-bench-'));
try {
  await host.browser.execute(code);
  console.log(`repository benchmark: ${RUNS} runs each, medians; load ${machineLoad()}`);
  for (const count of [100, 1000]) {
    const root = path.join(work, `cases-${count}`);
    await generateDataFolder(core, root, count);
    const nativeMs = await floor(root);
    const page = await host.browser.executeAsync(
      (r, runs, done) => {
        const c = window.vcmCore;
        const med = (xs) => {
          const s = [...xs].sort((a, b) => a - b);
          return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
        };
        const catalogue = c.syntheticCatalogue();
        (async () => {
          const loads = [];
          let cases = 0;
          for (let i = 0; i < runs; i++) {
            const repo = new c.CaseRepository(new c.NativeStorage(r));
            const t = performance.now();
            const [, , list, library] = await Promise.all([
              repo.loadSettings(),
              repo.loadCustomers(),
              repo.listCases(),
              repo.loadOrderLibrary(),
            ]);
            c.mergeCatalogue(library.items, catalogue);
            loads.push(performance.now() - t);
            cases = list.length;
          }
          const mergeAndGroup = (rows) => {
            const merged = c.mergeCatalogue([], rows);
            for (const brand of c.brandGroups(merged)) c.groupInOrder(brand.items, c.categoryOf);
          };
          // The first merge of a catalogue converts its rows; reloads reuse them.
          const fresh = c.syntheticCatalogue();
          let t = performance.now();
          mergeAndGroup(fresh);
          const firstMerge = performance.now() - t;
          // The page clock is coarse; time repeated merges in a batch.
          const batch = 50;
          t = performance.now();
          for (let i = 0; i < batch; i++) mergeAndGroup(fresh);
          done({
            load: med(loads),
            cases,
            firstMerge,
            merge: (performance.now() - t) / batch,
            rows: catalogue.length,
          });
        })().catch((e) => done({ failure: String(e) }));
      },
      root,
      RUNS,
    );
    if (page.failure) throw new Error(page.failure);
    console.log(
      `  N=${count}: load through host ${page.load.toFixed(1)} ms (${page.cases} cases)  floor ${nativeMs.toFixed(1)} ms  ratio ${(page.load / nativeMs).toFixed(2)}x  (goal at N=1000: ≤ 3x)`,
    );
    if (count === 1000) {
      console.log(
        `  merge + grouping of ${page.rows} catalogue rows: first ${page.firstMerge.toFixed(0)} ms, then ${page.merge.toFixed(2)} ms per reload  (goal < 5 ms)`,
      );
    }
  }
} finally {
  await host.stop();
  await rm(work, { recursive: true, force: true });
}
