// Times loading a whole data folder the way the application does, through
// the real desktop program, against the floor of one process reading and
// parsing the same files directly, in the same run.
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { coreBundle, loadCore } from '../../e2e/desktop/core-bundle.mjs';
import { startHost } from '../../e2e/desktop/harness.mjs';
import { machineLoad, median, recordFigure } from '../stats.mjs';
import { generateDataFolder } from './generate.mjs';

const RUNS = Number(process.env.RUNS ?? 7);
const COUNTS = (process.env.COUNTS ?? '100,1000,2000').split(',').map(Number);

// What loadFolder reads, read and parsed by one process with nothing between it and the disk.
async function floorOnce(root) {
  const t = performance.now();
  const docs = ['settings.json', 'customers.json', 'order-library.json'].map((n) =>
    readFile(path.join(root, n), 'utf8').then(JSON.parse),
  );
  const folders = await readdir(path.join(root, 'cases'));
  const cases = folders.map((f) =>
    readFile(path.join(root, 'cases', f, 'case.json'), 'utf8').then(JSON.parse),
  );
  await Promise.all([...docs, ...cases]);
  return performance.now() - t;
}

// One reload as the page does it after a save: loadFolder over a fresh repository. perFile
// hides the batched read, for the figure of one message per case file.
function pageOnce(browser, root, perFile = false) {
  return browser.executeAsync(
    (r, oneByOne, done) => {
      const c = window.vcmCore;
      window.benchCatalogue ??= c.syntheticCatalogue();
      const storage = new c.NativeStorage(r);
      if (oneByOne) storage.readTexts = undefined;
      const repo = new c.CaseRepository(storage);
      const t = performance.now();
      c.loadFolder(repo, window.benchCatalogue).then(
        (data) => done({ ms: performance.now() - t, cases: data.cases.length }),
        (e) => done({ failure: String(e) }),
      );
    },
    root,
    perFile,
  );
}

// A reload as the program does it after a save: the open folder's repository saves one case,
// then loads the folder again, reading only what changed since its last load.
function reloadAfterSaveOnce(browser, root) {
  return browser.executeAsync((r, done) => {
    const c = window.vcmCore;
    window.benchCatalogue ??= c.syntheticCatalogue();
    window.benchRepos ??= new Map();
    if (!window.benchRepos.has(r)) {
      window.benchRepos.set(r, new c.CaseRepository(new c.NativeStorage(r)));
    }
    const repo = window.benchRepos.get(r);
    (async () => {
      const before = await c.loadFolder(repo, window.benchCatalogue);
      const { record } = before.cases[before.cases.length - 1];
      await repo.saveCase({ ...record, nextAction: `bench ${Date.now()}` }, '', record.updatedAt);
      const t = performance.now();
      const after = await c.loadFolder(repo, window.benchCatalogue);
      done({ ms: performance.now() - t, cases: after.cases.length });
    })().catch((e) => done({ failure: String(e) }));
  }, root);
}

const core = await loadCore();
// The same bundle, for the page.
const code = await coreBundle();

async function reportMerge(browser) {
  const page = await browser.executeAsync((done) => {
    const c = window.vcmCore;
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
    done({ firstMerge, merge: (performance.now() - t) / batch, rows: fresh.length });
  });
  console.log(
    `  merge + grouping of ${page.rows} catalogue rows: first ${page.firstMerge.toFixed(0)} ms, then ${page.merge.toFixed(2)} ms per reload  (goal < 5 ms)`,
  );
}

const host = await startHost();
const work = await mkdtemp(path.join(tmpdir(), 'vcm-bench-'));
try {
  await host.browser.execute(code);
  console.log(
    `repository benchmark: loadFolder through the host against reading the files in Node, ${RUNS} runs each, medians; load ${machineLoad()}`,
  );
  // Made before any timing, which also lets the program finish drawing its first page.
  const folders = [];
  for (const count of COUNTS) {
    const root = path.join(work, `cases-${count}`);
    await generateDataFolder(core, root, count);
    folders.push({ count, root });
  }
  for (const { count, root } of folders) {
    // The host reaches only folders the user picked.
    await host.pick(root);
    // Floor and page take turns, so that a burst of load elsewhere hits both alike.
    const floors = [];
    const loads = [];
    const perFileLoads = [];
    let cases = 0;
    for (let i = -1; i < RUNS; i++) {
      const floorMs = await floorOnce(root);
      const page = await pageOnce(host.browser, root);
      const perFile = await pageOnce(host.browser, root, true);
      for (const p of [page, perFile]) if (p.failure) throw new Error(p.failure);
      if (i < 0) continue; // warm-up
      floors.push(floorMs);
      loads.push(page.ms);
      perFileLoads.push(perFile.ms);
      cases = page.cases;
    }
    const reloads = [];
    for (let i = 0; i < RUNS; i++) {
      const reload = await reloadAfterSaveOnce(host.browser, root);
      if (reload.failure) throw new Error(reload.failure);
      reloads.push(reload.ms);
    }
    const [load, perFileLoad, nativeMs] = [median(loads), median(perFileLoads), median(floors)];
    const reload = median(reloads);
    console.log(
      `  N=${count}: load through host ${load.toFixed(1)} ms (${cases} cases)  floor ${nativeMs.toFixed(1)} ms  ratio ${(load / nativeMs).toFixed(2)}x  (goal at N=2000: ≤ 1.5x)`,
    );
    console.log(
      `          one message per case file ${perFileLoad.toFixed(1)} ms  ratio ${(perFileLoad / nativeMs).toFixed(2)}x`,
    );
    console.log(
      `          reload after a save ${reload.toFixed(1)} ms  ratio ${(reload / nativeMs).toFixed(2)}x  (goal ≤ 1x)`,
    );
    const bench = 'repository';
    recordFigure({
      bench,
      figure: `opening ${count} cases, against the floor`,
      value: load / nativeMs,
      unit: '×',
      goal: count === 2000 ? 1.5 : null,
    });
    recordFigure({
      bench,
      figure: `reload after a save, ${count} cases, against the floor`,
      value: reload / nativeMs,
      unit: '×',
      goal: 1,
    });
    if (count === 1000) await reportMerge(host.browser);
  }
  console.log(`  load at the end ${machineLoad()}`);
} finally {
  await host.stop();
  await rm(work, { recursive: true, force: true });
}
