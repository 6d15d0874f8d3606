// The photos tab of a case with 60 phone photos (12 megapixels, 3–5 MB each) in the real desktop
// program: the time from the click on the tab until every thumbnail in view has loaded, and the
// memory of the web process (PSS and RSS of WebKitWebProcess) before the tab opens, with it open,
// and once every thumbnail has been scrolled through. Each run starts the program afresh, so the
// first opening finds no picture cached; later openings of the same run are timed apart.
//
// The host serves the grid's downscaled copies by address; a build without that route is told
// and measures nothing.
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { loadCore } from '../../e2e/desktop/core-bundle.mjs';
import { executable, startHost } from '../../e2e/desktop/harness.mjs';
import { programPids, webProcessMemory } from '../startup/memory.mjs';
import { machineLoad, median, recordFigure } from '../stats.mjs';
import { caseFolderOf, caseNumber, phonePhotos, sizeRange, writeDataFolder } from './shared.mjs';

const RUNS = Number(process.env.RUNS ?? 3);
const REOPENINGS = 3;
const ITEMS = 6;
const PER_ITEM = 10;
const SETTLE_MS = 1500;
const LATER_MS = 8500;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Clicks a tab and resolves with the milliseconds until every thumbnail that meets the viewport
// has loaded (or failed), and how many there were and how many failed.
function openTabTimed(label, done) {
  const tab = [...document.querySelectorAll('[role="tab"]')].find(
    (candidate) => candidate.textContent.trim() === label,
  );
  const start = performance.now();
  tab.click();
  const inView = (img) => {
    const box = img.getBoundingClientRect();
    return box.bottom > 0 && box.top < window.innerHeight && box.width > 0;
  };
  const check = () => {
    const shown = [...document.querySelectorAll('ul[aria-label="照片"] img')].filter(inView);
    if (shown.length === 0 || !shown.every((img) => img.complete)) {
      requestAnimationFrame(check);
      return;
    }
    done({
      ms: performance.now() - start,
      inView: shown.length,
      failed: shown.filter((img) => img.naturalWidth === 0).length,
    });
  };
  requestAnimationFrame(check);
}

// The floor: a tab with nothing to load, from the click to the frame after the one that shows it.
function openPlainTab(label, done) {
  const tab = [...document.querySelectorAll('[role="tab"]')].find(
    (candidate) => candidate.textContent.trim() === label,
  );
  const start = performance.now();
  tab.click();
  requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start)));
}

// Scrolls the main view through the whole grid, waiting at each step for what came into view.
function scrollThrough(done) {
  const view = document.querySelector('.shell__view') ?? document.scrollingElement;
  const step = () => {
    const pending = [...document.querySelectorAll('ul[aria-label="照片"] img')].filter((img) => {
      const box = img.getBoundingClientRect();
      return box.bottom > 0 && box.top < window.innerHeight && !img.complete;
    });
    if (pending.length > 0) return setTimeout(step, 50);
    if (view.scrollTop + view.clientHeight >= view.scrollHeight - 1) return done();
    view.scrollTop += view.clientHeight * 0.8;
    setTimeout(step, 50);
  };
  step();
}

// A downscaled copy is asked for exactly as the tab asks for it.
function routeAnswers(root, relativePath, done) {
  const query = new URLSearchParams({ root, path: relativePath, max: '480' });
  // A build without the route answers with the page itself.
  fetch(`/__host__/case_file?${query}`).then(
    (response) => done(response.ok && /^image\//.test(response.headers.get('content-type') ?? '')),
    () => done(false),
  );
}

async function measureRun(data) {
  const before = new Set(programPids(executable));
  const host = await startHost();
  try {
    const { browser } = host;
    const program = programPids(executable).find((pid) => !before.has(pid));
    const preset = await host.invoke('automation:preset_folder_pick', { path: data });
    if (!preset.ok) throw new Error(preset.error);
    await (await browser.$('button=選擇資料夾…')).click();
    const row = await browser.$(`td=${caseNumber(1)}`);
    await row.waitForClickable({ timeout: 60000 });
    await row.click();
    await (await browser.$('button=備註')).waitForClickable({ timeout: 15000 });
    const photoPath = `cases/${caseFolderOf(1)}/photos/W01_front_IMG_1000.jpg`;
    if (!(await browser.executeAsync(routeAnswers, data, photoPath))) return null;

    await sleep(SETTLE_MS);
    const closed = webProcessMemory(program);
    const first = await browser.executeAsync(openTabTimed, '照片與附件');
    await sleep(SETTLE_MS);
    const open = webProcessMemory(program);
    await browser.executeAsync(scrollThrough);
    await sleep(SETTLE_MS);
    const scrolled = webProcessMemory(program);
    const again = [];
    const floors = [];
    for (let i = 0; i < REOPENINGS; i++) {
      floors.push(await browser.executeAsync(openPlainTab, '備註'));
      again.push((await browser.executeAsync(openTabTimed, '照片與附件')).ms);
    }
    // Back to the case list, as the user leaves the case: what the web process keeps of it.
    await (await browser.$('button=← 案件清單')).click();
    await (await browser.$(`td=${caseNumber(1)}`)).waitForDisplayed({ timeout: 15000 });
    await sleep(SETTLE_MS);
    const back = webProcessMemory(program);
    // Whether it goes on giving memory back once the page is left alone.
    await sleep(LATER_MS);
    const later = webProcessMemory(program);
    return { first, again, floors, closed, open, scrolled, back, later };
  } finally {
    await host.stop();
  }
}

if (!existsSync(executable)) {
  console.log(`photos benchmark, grid: no ${executable}`);
  process.exit(0);
}
const core = await loadCore();
const photos = phonePhotos(ITEMS * PER_ITEM, {
  distinct: 6,
  qualities: [82, 85, 87, 88, 89, 90],
});
const work = await mkdtemp(path.join(tmpdir(), 'vcm-bench-grid-'));
const data = path.join(work, 'data');
try {
  await writeDataFolder(core, data, [
    {
      items: ITEMS,
      photosPerItem: Array.from({ length: ITEMS }, (_, i) =>
        photos.slice(i * PER_ITEM, (i + 1) * PER_ITEM),
      ),
    },
  ]);
  const runs = [];
  for (let run = 0; run < RUNS; run++) {
    const result = await measureRun(data);
    if (!result) {
      console.log(
        'photos benchmark, grid: this build does not serve case files by address yet; nothing measured',
      );
      process.exit(0);
    }
    runs.push(result);
  }
  const mb = (values) => `${median(values).toFixed(0)} MB`;
  const memory = (key) =>
    `PSS ${mb(runs.map((r) => r[key].pss))}, RSS ${mb(runs.map((r) => r[key].rss))}`;
  const firsts = runs.map((r) => r.first.ms);
  const agains = runs.flatMap((r) => r.again);
  const floor = median(runs.flatMap((r) => r.floors));
  const failed = runs.reduce((sum, r) => sum + r.first.failed, 0);
  console.log(
    `photos benchmark, grid: ${ITEMS * PER_ITEM} photos of 4032×3024 (${sizeRange(photos)}), ${RUNS} program starts; load ${machineLoad()}`,
  );
  console.log(
    `  tab click to every thumbnail in view loaded (${runs[0].first.inView} in view): first opening median ${median(firsts).toFixed(0)} ms (max ${Math.max(...firsts).toFixed(0)} ms); reopened median ${median(agains).toFixed(0)} ms${failed ? `; ${failed} failed to load` : ''}; floor (opening 備註) ${floor.toFixed(0)} ms, first opening ${(median(firsts) / floor).toFixed(1)}×`,
  );
  console.log(
    `  web process: tab closed ${memory('closed')}; tab open ${memory('open')}; after scrolling through all ${memory('scrolled')}; back at the case list ${memory('back')}, 10 s later ${memory('later')}`,
  );
  recordFigure({
    bench: 'photos grid',
    figure: 'web process PSS back at the case list',
    value: median(runs.map((r) => r.back.pss)),
    unit: 'MB',
    goal: 150,
  });
  recordFigure({
    bench: 'photos grid',
    figure: 'the same, 10 s later',
    value: median(runs.map((r) => r.later.pss)),
    unit: 'MB',
    goal: 150,
  });
  recordFigure({
    bench: 'photos grid',
    figure: 'web process PSS resting, before the photos',
    value: median(runs.map((r) => r.closed.pss)),
    unit: 'MB',
  });
} finally {
  await rm(work, { recursive: true, force: true });
}
