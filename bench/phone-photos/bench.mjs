// The phone build on a phone whose folder holds a case with 100 full-size photos (12 megapixels,
// about 4 MB each, as a restored backup brings them) among 50 other cases: from the address to
// the case list, from the tap on the case to its editor, and from the tap on its photos tab to the
// first and to every thumbnail shown, with the page's JS heap and the browser's memory. Chromium
// with an iPhone 13's screen, touch and user agent; the folder lives in the browser's private
// file system, written through the page's own storage code. The floor, in the same run: reading
// the same 100 files' bytes from that file system in the page, with no UI.
//
// Service workers are kept out: every run loads the page from the local server, so the figures
// are the page's own work rather than the cache's.
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, devices } from 'playwright-core';
import { coreBundle } from '../../e2e/desktop/core-bundle.mjs';
import { startStaticServer } from '../../e2e/fixtures/static-server.mjs';
import { phonePhotos, sizeRange } from '../photos/shared.mjs';
import { processTree, treeMemory } from '../startup/memory.mjs';
import { machineLoad, median } from '../stats.mjs';

const RUNS = Number(process.env.RUNS ?? 5);
const PHOTOS = 100;
const PER_WINDOW = 10;
const OTHER_CASES = 50;
const DISTINCT = 5;
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const dir = path.resolve(root, 'dist-phone');
const caseId = 'VSC-20260910-0001';
const photosTab = '照片與附件';

if (!existsSync(path.join(dir, 'index.html'))) {
  console.log(
    'phone photos benchmark: no dist-phone/ (run `npm run build:phone`); nothing measured',
  );
  process.exit(0);
}

// A grainy 12-megapixel frame at these qualities comes to about 4 MB.
const photos = phonePhotos(DISTINCT, { qualities: [86, 87, 88, 89, 90] });

// Runs in the bare page with the core bundle: a set-up folder of the phone, written with the
// page's own storage code, the photos fetched once each from the bench and written 100 times.
async function seedFolder({ caseId, photoCount, perWindow, otherCases, distinct }) {
  const core = window.vcmCore;
  const stamp = '2026-09-10T02:00:00.000Z';
  const rootName = '案件資料';
  const top = await navigator.storage.getDirectory();
  await top.removeEntry(rootName, { recursive: true }).catch(() => {});
  await top.getDirectoryHandle(rootName, { create: true });
  const storage = new core.OpfsStorage(rootName);
  const json = (value) => `${JSON.stringify(value, null, 2)}\n`;
  const customers = Array.from({ length: 10 }, (_, i) =>
    core.newCustomer({ id: `c-${i}`, name: `客戶${i}`, createdAt: stamp, updatedAt: stamp }),
  );
  await storage.writeText(
    'settings.json',
    json({
      schemaVersion: 1,
      companyName: '晨光窗簾',
      industry: 'curtain',
      logoPath: null,
      caseNumberPrefix: 'VSC',
      statusLabels: {},
      hiddenStatuses: [],
      assignees: [],
      factories: [],
      createdAt: stamp,
      updatedAt: stamp,
    }),
  );
  await storage.writeText(
    'customers.json',
    json({ schemaVersion: 1, customers, updatedAt: stamp }),
  );
  await storage.writeText(
    'order-library.json',
    json({ schemaVersion: 1, items: [], updatedAt: stamp }),
  );
  await storage.mkdir('cases');
  const bytes = [];
  for (let i = 0; i < distinct; i++) {
    bytes.push(new Uint8Array(await (await fetch(`/__bench__/photo-${i}.jpg`)).arrayBuffer()));
  }
  const folderOf = (id, customer) => `cases/${id}_${customer.name}`;
  const windows = [];
  const paths = [];
  for (let w = 0; w < photoCount / perWindow; w++) {
    const code = `W${String(w + 1).padStart(2, '0')}`;
    const shots = [];
    for (let n = 0; n < perWindow; n++) {
      const i = w * perWindow + n;
      const fileName = `IMG_${1000 + i}.jpg`;
      const relativePath = `photos/${code}_front_${fileName}`;
      const data = bytes[i % bytes.length];
      await storage.writeBytes(`${folderOf(caseId, customers[0])}/${relativePath}`, data);
      paths.push(`${folderOf(caseId, customers[0])}/${relativePath}`);
      shots.push({
        id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
        relativePath,
        fileName,
        mimeType: 'image/jpeg',
        size: data.length,
        note: '',
        createdAt: stamp,
        category: 'front',
        width: 4032,
        height: 3024,
      });
    }
    windows.push(
      core.newCaseWindow({
        code,
        room: '客廳',
        name: `窗 ${w + 1}`,
        widthCm: 180,
        heightCm: 220,
        photos: shots,
      }),
    );
  }
  const record = (id, customer, title, windows) =>
    core.newCaseRecord({ id, customerId: customer.id, title, windows }, stamp);
  await storage.writeText(
    `${folderOf(caseId, customers[0])}/case.json`,
    json(record(caseId, customers[0], '全室窗簾（備份還原）', windows)),
  );
  for (let c = 0; c < otherCases; c++) {
    const id = `VSC-20260910-${String(c + 2).padStart(4, '0')}`;
    const customer = customers[(c % (customers.length - 1)) + 1];
    const items = Array.from({ length: 4 }, (_, w) =>
      core.newCaseWindow({ code: `W0${w + 1}`, room: '臥室', name: `窗 ${w + 1}` }),
    );
    await storage.writeText(
      `${folderOf(id, customer)}/case.json`,
      json(record(id, customer, `案件 ${c + 2}`, items)),
    );
  }
  return paths;
}

// The floor: the same files' bytes read from the private file system, one after another.
async function readFloor(paths) {
  const top = await (await navigator.storage.getDirectory()).getDirectoryHandle('案件資料');
  const start = performance.now();
  let total = 0;
  for (const path of paths) {
    const parts = path.split('/');
    let folder = top;
    for (const part of parts.slice(0, -1)) folder = await folder.getDirectoryHandle(part);
    const file = await (await folder.getFileHandle(parts.at(-1))).getFile();
    total += (await file.arrayBuffer()).byteLength;
  }
  return { ms: performance.now() - start, bytes: total };
}

// From navigation start until the case's row is in the list.
const listShown = (caseId) =>
  [...document.querySelectorAll('td')].some((td) => td.textContent.trim() === caseId)
    ? performance.now()
    : false;

// A tap on the case's row, until the editor's heading and tabs are on screen.
async function openCase(caseId) {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const row = [...document.querySelectorAll('td')]
    .find((td) => td.textContent.trim() === caseId)
    ?.closest('tr');
  if (!row) throw new Error(`no row for ${caseId}`);
  const start = performance.now();
  row.click();
  const shown = (selector) => {
    const element = document.querySelector(selector);
    return element && element.getBoundingClientRect().height > 0;
  };
  while (!shown('.case-editor__heading') || !shown('[role="tablist"] [role="tab"]')) await frame();
  return performance.now() - start;
}

// A tap on the photos tab: until the first thumbnail has its picture, until every one that meets
// the screen has, and, scrolling down the grid as a finger would, until all of them have.
async function openPhotos({ label, count }) {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const tab = [...document.querySelectorAll('[role="tab"]')].find(
    (candidate) => candidate.textContent.trim() === label,
  );
  const images = () => [...document.querySelectorAll('ul[aria-label="照片"] img')];
  const decoded = (img) => img.complete && img.naturalWidth > 0;
  // Frames rather than images: a frame whose picture is not read yet has no image in it.
  const framesInView = () =>
    [...document.querySelectorAll('ul[aria-label="照片"] .files__frame')].filter((cell) => {
      const box = cell.getBoundingClientRect();
      return box.bottom > 0 && box.top < window.innerHeight && box.width > 0;
    });
  const hasPicture = (cell) => {
    const img = cell.querySelector('img');
    return img !== null && decoded(img);
  };
  const start = performance.now();
  tab.click();
  let first = null;
  let screen = null;
  const giveUp = start + 120_000;
  while (performance.now() < giveUp) {
    const all = images();
    if (first === null && all.some(decoded)) first = performance.now() - start;
    const shown = framesInView();
    const screenDone = shown.length > 0 && shown.every(hasPicture);
    if (screen === null && screenDone) screen = performance.now() - start;
    if (all.length >= count && all.every(decoded)) break;
    // The next screenful, once what is on screen has its pictures.
    if (screenDone) {
      const view = document.querySelector('.shell__view');
      const scroller =
        view && view.scrollHeight > view.clientHeight ? view : document.scrollingElement;
      scroller.scrollBy(0, window.innerHeight * 0.8);
    }
    await frame();
  }
  const all = images();
  return {
    first,
    screen,
    all: all.length >= count && all.every(decoded) ? performance.now() - start : null,
    decoded: all.filter(decoded).length,
  };
}

const mb = (bytes) => bytes / 1024 / 1024;

function browserMemory() {
  const tree = processTree(process.pid).filter((p) => p.pid !== process.pid);
  let pss = 0;
  let rss = 0;
  for (const p of tree) {
    const m = treeMemory(p.pid).processes.find((q) => q.pid === p.pid);
    if (m) {
      pss += m.pss;
      rss += m.rss;
    }
  }
  return { pss: pss / 1024, rss: rss / 1024 };
}

async function jsHeap(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return mb(metrics.find((m) => m.name === 'JSHeapUsedSize')?.value ?? 0);
}

const server = await startStaticServer(dir);
// A profile of its own, so that the folder outlives the browser that wrote it: the measured
// browser starts with nothing of the seeding in its memory.
const profile = await mkdtemp(path.join(tmpdir(), 'vcm-bench-phone-'));
const { defaultBrowserType: _, ...iPhone } = devices['iPhone 13'];
const launch = () =>
  chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: !process.env.DISPLAY,
    args: ['--no-sandbox', '--no-first-run', '--disable-background-networking', '--lang=zh-TW'],
    ...iPhone,
    locale: 'zh-TW',
    timezoneId: 'Asia/Taipei',
    serviceWorkers: 'block',
  });
let context = await launch();
try {
  let page = context.pages()[0] ?? (await context.newPage());
  await page.route(`${server.url}__bench__/**`, (route) => {
    const wanted = new URL(route.request().url()).pathname;
    const photo = /photo-(\d+)\.jpg$/.exec(wanted);
    return photo
      ? route.fulfill({ contentType: 'image/jpeg', body: photos[Number(photo[1])] })
      : route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>seed</title>' });
  });
  await page.goto(`${server.url}__bench__/seed.html`);
  await page.addScriptTag({ content: await coreBundle() });
  const paths = await page.evaluate(seedFolder, {
    caseId,
    photoCount: PHOTOS,
    perWindow: PER_WINDOW,
    otherCases: OTHER_CASES,
    distinct: DISTINCT,
  });
  await context.close();
  context = await launch();
  page = context.pages()[0] ?? (await context.newPage());
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');

  const runs = [];
  for (let run = 0; run < RUNS; run++) {
    const result = {};
    await page.goto(server.url, { waitUntil: 'commit' });
    result.list = await (
      await page.waitForFunction(listShown, caseId, { polling: 'raf', timeout: 60_000 })
    ).jsonValue();
    result.memoryList = browserMemory();
    result.heapList = await jsHeap(cdp);
    result.open = await page.evaluate(openCase, caseId);
    result.photos = await page.evaluate(openPhotos, { label: photosTab, count: PHOTOS });
    result.memoryPhotos = browserMemory();
    result.heapPhotos = await jsHeap(cdp);
    result.floor = await page.evaluate(readFloor, paths);
    // The case by its address, as a bookmark or a link opens it.
    await page.goto(`${server.url}?view=case`, { waitUntil: 'commit' });
    result.direct = await (
      await page.waitForFunction(
        () => document.querySelector('.case-editor__heading') && performance.now(),
        null,
        { polling: 'raf', timeout: 60_000 },
      )
    ).jsonValue();
    runs.push(result);
  }

  const ms = (values) => {
    const known = values.filter((v) => v !== null);
    if (known.length === 0) return 'never';
    const more = known.length < values.length ? ` (${values.length - known.length} never)` : '';
    return `${median(known).toFixed(0)} ms (max ${Math.max(...known).toFixed(0)})${more}`;
  };
  const memory = (key) =>
    `PSS ${median(runs.map((r) => r[key].pss)).toFixed(0)} MB, RSS ${median(runs.map((r) => r[key].rss)).toFixed(0)} MB`;
  const floor = median(runs.map((r) => r.floor.ms));
  const photosMs = (key) => runs.map((r) => r.photos[key]);
  console.log(
    `phone photos benchmark: iPhone 13 profile in Chromium, ${OTHER_CASES + 1} cases, one with ${PHOTOS} photos of 4032×3024 (${sizeRange(photos)}, ${mb(runs[0].floor.bytes).toFixed(0)} MB in all); medians of ${RUNS} runs; load ${machineLoad()}`,
  );
  const rows = [
    ['address to case list shown', ms(runs.map((r) => r.list))],
    ['tap on the case to its editor', ms(runs.map((r) => r.open))],
    ['address ?view=case to its editor', ms(runs.map((r) => r.direct))],
    ['photos tab to first thumbnail', ms(photosMs('first'))],
    ['photos tab to thumbnails on screen', ms(photosMs('screen'))],
    [`photos tab to all ${PHOTOS} (scrolling)`, ms(photosMs('all'))],
    [`floor: read the ${PHOTOS} files, no UI`, `${floor.toFixed(0)} ms`],
    [
      'JS heap, case list / photos seen',
      `${median(runs.map((r) => r.heapList)).toFixed(0)} MB / ${median(runs.map((r) => r.heapPhotos)).toFixed(0)} MB`,
    ],
    ['browser, case list', memory('memoryList')],
    ['browser, all photos seen', memory('memoryPhotos')],
  ];
  const width = Math.max(...rows.map(([label]) => label.length));
  for (const [label, value] of rows) console.log(`  ${label.padEnd(width)}  ${value}`);
  const decoded = runs.map((r) => r.photos.decoded);
  if (decoded.some((n) => n < PHOTOS))
    console.log(`  thumbnails with a picture per run: ${decoded.join(', ')}`);
  if (problems.length) console.log(`  page errors: ${[...new Set(problems)].join(' | ')}`);
} finally {
  await context.close();
  await server.close();
  await rm(profile, { recursive: true, force: true });
}
