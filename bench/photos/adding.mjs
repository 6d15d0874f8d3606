// Ten phone photos of about 5 MB each chosen at once in the photos tab: how long the page's main
// thread is blocked at most while they are written, measured and listed, and until the pictures
// have decoded and painted. Once in Chromium on the built page in browser mode (the folder lives
// in memory), once in the real desktop program (the files go through the bridge to disk). The
// floor is the same probe over an idle page of the same run.
//
// PAGE_DIR (default dist) is the built page for Chromium; BUILD_DIR picks the program.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { loadCore } from '../../e2e/desktop/core-bundle.mjs';
import { executable, startHost } from '../../e2e/desktop/harness.mjs';
import { machineLoad, median } from '../stats.mjs';
import {
  caseNumber,
  installAddPhotos,
  installBlockProbe,
  phonePhotos,
  sizeRange,
  writeDataFolder,
} from './shared.mjs';

const RUNS = Number(process.env.RUNS ?? 5);
const COUNT = 10;
const GOAL_MS = 100;
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pageDir = path.resolve(root, process.env.PAGE_DIR ?? 'dist');

// Quality 91 of a 12-megapixel frame with grain comes to about 5 MB.
const photos = phonePhotos(COUNT, { distinct: 3, qualities: [90, 91, 92] });

function servePage() {
  const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.svg': 'image/svg+xml',
    '.json': 'application/json',
    '.png': 'image/png',
    '.woff2': 'font/woff2',
  };
  const server = http.createServer((req, res) => {
    const wanted = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const photo = /^\/__bench__\/photo-(\d+)\.jpg$/.exec(wanted);
    if (photo) {
      res.writeHead(200, { 'content-type': 'image/jpeg' });
      res.end(photos[Number(photo[1])]);
      return;
    }
    let file = path.join(pageDir, path.normalize(wanted));
    if (!file.startsWith(pageDir) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      file = path.join(pageDir, 'index.html');
    }
    res.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve({ server, port: server.address().port })),
  );
}

async function inChromium() {
  const { server, port } = await servePage();
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: !process.env.DISPLAY,
    args: ['--no-sandbox', '--no-first-run', '--disable-background-networking', '--lang=zh-TW'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
    const runs = [];
    const floors = [];
    for (let run = 0; run < RUNS; run++) {
      // A fresh demo folder each run, so every run adds to a case without photos.
      await page.goto(`http://127.0.0.1:${port}/?demo=1&tab=照片與附件`);
      await page.getByRole('row', { name: /王宅全室窗簾/ }).click();
      await page.getByText('＋ 加入照片').waitFor();
      await page.evaluate(installBlockProbe);
      await page.evaluate(installAddPhotos);
      floors.push(await page.evaluate(() => new Promise((done) => window.__idleFloor(2000, done))));
      const items = photos.map((_, i) => `/__bench__/photo-${i}.jpg`);
      runs.push(
        await page.evaluate((source) => new Promise((done) => window.__addPhotos(source, done)), {
          kind: 'url',
          items,
        }),
      );
    }
    return { runs, floors };
  } finally {
    await browser.close();
    server.close();
  }
}

async function inDesktop() {
  const core = await loadCore();
  const work = await mkdtemp(path.join(tmpdir(), 'vcm-bench-photos-'));
  const data = path.join(work, 'data');
  try {
    // A case of its own for every run, so each adds to a case without photos.
    await writeDataFolder(
      core,
      data,
      Array.from({ length: RUNS }, () => ({ items: 3 })),
    );
    await mkdir(path.join(data, 'scratch'), { recursive: true });
    for (const [i, bytes] of photos.entries()) {
      await writeFile(path.join(data, 'scratch', `photo-${i}.jpg`), bytes);
    }
    const runs = [];
    const floors = [];
    const host = await startHost();
    try {
      const { browser } = host;
      await browser.setTimeout({ script: 180000 });
      const preset = await host.invoke('automation:preset_folder_pick', { path: data });
      if (!preset.ok) throw new Error(preset.error);
      await (await browser.$('button=選擇資料夾…')).click();
      for (let run = 0; run < RUNS; run++) {
        const row = await browser.$(`td=${caseNumber(run + 1)}`);
        await row.waitForClickable({ timeout: 60000 });
        await row.click();
        await (await browser.$('button=照片與附件')).click();
        await (await browser.$('label=＋ 加入照片')).waitForDisplayed({ timeout: 15000 });
        await browser.execute(installBlockProbe);
        await browser.execute(installAddPhotos);
        floors.push(await browser.executeAsync((done) => window.__idleFloor(2000, done)));
        const items = photos.map((_, i) => `scratch/photo-${i}.jpg`);
        runs.push(
          await browser.executeAsync((source, done) => window.__addPhotos(source, done), {
            kind: 'bridge',
            root: data,
            items,
          }),
        );
        await (await browser.$('button=← 案件清單')).click();
      }
      return { runs, floors };
    } finally {
      await host.stop();
    }
  } finally {
    await rm(work, { recursive: true, force: true });
  }
}

const ms = (value) => `${value.toFixed(0)} ms`;
const figures = (values) =>
  `median ${ms(median(values))}, max ${ms(Math.max(...values))} (goal < ${GOAL_MS} ms, ratio ${(median(values) / GOAL_MS).toFixed(2)})`;

// Where the engine reports its long tasks (Chromium), they are the figure: Chromium runs loading
// work ahead of timers, so there a timer's wait is only an upper bound. WebKit reports none, and
// runs its tasks in order; there the wait between zero-delay timers is the figure.
function report(label, { runs, floors }) {
  const gaps = runs.map((r) => r.maxGap);
  const tasks = runs.map((r) => r.longestTask);
  const hasTasks = tasks.every((t) => t !== null);
  const floor = median(floors.map((f) => f.maxGap));
  const gapLine = `longest wait of a zero-delay timer ${hasTasks ? `median ${ms(median(gaps))}, max ${ms(Math.max(...gaps))}` : figures(gaps)}; idle floor ${ms(floor)}, ratio ${(median(gaps) / floor).toFixed(1)}×`;
  console.log(`  ${label}:`);
  if (hasTasks) {
    console.log(`    longest main-thread task ${figures(tasks)} (50 ms: none longer)`);
  }
  console.log(`    ${gapLine}`);
  console.log(`    all ${COUNT} listed after median ${ms(median(runs.map((r) => r.listed)))}`);
}

console.log(
  `photos benchmark, adding: ${COUNT} photos of 4032×3024, ${sizeRange(photos)} each, chosen at once; ${RUNS} runs; load ${machineLoad()}`,
);
if (existsSync(path.join(pageDir, 'index.html')))
  report('Chromium, browser mode', await inChromium());
else console.log(`  Chromium: no built page in ${path.relative(root, pageDir)}/`);
if (existsSync(executable)) report('desktop program', await inDesktop());
else console.log(`  desktop program: no ${path.relative(root, executable)}`);
