import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, type Page, test } from '@playwright/test';
import { jpegBytes } from '../fixtures/images.mjs';
import { phoneContext } from '../fixtures/phone-context';
import { builtFiles, startStaticServer } from '../fixtures/static-server.mjs';

// The phone build as a phone meets it: served by an ordinary web server (on 127.0.0.1, a secure
// context, so service workers run), installed, then started with no network.
const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const dir = resolve(root, 'dist-phone');

const server = {
  url: '',
  close: async () => {},
  // [from, to]: sw.js is served with `from` replaced, as the next build's would differ.
  workerEdit: null as [string, string] | null,
  // Files asked for past the HTTP cache (Cache-Control: no-cache), as a fresh precache must.
  uncached: new Set<string>(),
};

test.beforeAll(async () => {
  if (!existsSync(join(dir, 'index.html')) || !existsSync(join(dir, 'sw.js'))) {
    throw new Error('dist-phone/ is missing: run `npm run build:phone` (or `make mobile`) first.');
  }
  const started = await startStaticServer(dir, {
    seen: (name, request) => {
      if (/no-cache/.test(request.headers['cache-control'] ?? '')) server.uncached.add(name);
    },
    edit: (name, body) =>
      name === 'sw.js' && server.workerEdit
        ? body.toString('utf8').replaceAll(...server.workerEdit)
        : undefined,
  });
  server.url = started.url;
  server.close = started.close;
});

test.afterAll(() => server.close());

test.afterEach(() => {
  server.workerEdit = null;
  server.uncached.clear();
});

// A bound for the service worker's own steps (install, activation), which a busy machine slows.
const workerSteps = { timeout: 20_000 };

const heading = (page: Page) => page.getByRole('heading', { level: 1, name: '案匣' });

const cacheNames = (page: Page) => page.evaluate(() => caches.keys());

// The registration's workers by state; null where there is none.
const workers = (page: Page) =>
  page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return {
      installing: registration?.installing?.state ?? null,
      waiting: registration?.waiting?.state ?? null,
      active: registration?.active?.state ?? null,
      controlled: navigator.serviceWorker.controller !== null,
    };
  });

async function installed(page: Page) {
  await page.goto(server.url);
  await expect
    .poll(() => workers(page), workerSteps)
    .toEqual({ installing: null, waiting: null, active: 'activated', controlled: false });
}

// The PNG's width, height and whether it has an alpha channel, from its header.
function pngHeader(bytes: Buffer) {
  expect(bytes.subarray(0, 8)).toEqual(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]));
  const colourType = bytes[25] ?? -1;
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), alpha: colourType >= 4 };
}

test('it installs to the home screen as 案匣, coloured like the page, with real icons', async ({
  browser,
}) => {
  const { context, problems } = await phoneContext(browser);
  const page = await context.newPage();
  await page.goto(server.url);
  await expect(heading(page)).toBeVisible();

  const token = (name: string) =>
    page.evaluate(
      (variable) => getComputedStyle(document.documentElement).getPropertyValue(variable).trim(),
      name,
    );
  const accent = await token('--color-accent');
  const background = await token('--color-bg');
  const metas = {
    'apple-mobile-web-app-capable': 'yes',
    'mobile-web-app-capable': 'yes',
    'apple-mobile-web-app-title': '案匣',
    'apple-mobile-web-app-status-bar-style': 'default',
    'theme-color': accent,
  };
  for (const [name, content] of Object.entries(metas)) {
    await expect(page.locator(`head meta[name="${name}"]`)).toHaveAttribute('content', content);
  }

  const fetched = async (href: string | null) => {
    expect(href).toBeTruthy();
    const response = await context.request.get(new URL(href ?? '', page.url()).href);
    expect(response.ok()).toBe(true);
    return response;
  };
  const touchIcon = pngHeader(
    await (
      await fetched(await page.locator('link[rel="apple-touch-icon"]').getAttribute('href'))
    ).body(),
  );
  // iOS paints a transparent touch icon's background black.
  expect(touchIcon).toEqual({ width: 180, height: 180, alpha: false });

  const manifest = await (
    await fetched(await page.locator('link[rel="manifest"]').getAttribute('href'))
  ).json();
  expect(manifest).toMatchObject({
    name: '案匣',
    short_name: '案匣',
    lang: 'zh-Hant-TW',
    display: 'standalone',
    start_url: './',
    scope: './',
    theme_color: accent,
    background_color: background,
  });
  const icons: { src: string; sizes: string; type: string; purpose?: string }[] = manifest.icons;
  expect(icons.map((icon) => `${icon.sizes} ${icon.purpose ?? 'any'}`).sort()).toEqual([
    '192x192 any',
    '512x512 any',
    '512x512 maskable',
  ]);
  const manifestUrl = new URL(
    (await page.locator('link[rel="manifest"]').getAttribute('href')) ?? '',
    page.url(),
  );
  for (const icon of icons) {
    expect(icon.type).toBe('image/png');
    const response = await context.request.get(new URL(icon.src, manifestUrl).href);
    expect(response.ok()).toBe(true);
    const header = pngHeader(await response.body());
    expect(`${header.width}x${header.height}`).toBe(icon.sizes);
    // A maskable icon is cropped to a shape: transparent corners would show as black.
    if (icon.purpose === 'maskable') expect(header.alpha).toBe(false);
  }
  expect(problems).toEqual([]);

  // Served by an ordinary web server, the page carries the host's policy itself.
  await page.addScriptTag({ content: 'window.inlineRan = true;' }).catch(() => undefined);
  expect(await page.evaluate(() => 'inlineRan' in window)).toBe(false);
  await context.close();

  // The desktop build stays a plain page.
  expect(existsSync(resolve(root, 'dist/sw.js'))).toBe(false);
  expect(readFileSync(resolve(root, 'dist/index.html'), 'utf8')).not.toMatch(
    /manifest|serviceWorker/,
  );
});

test('once installed it keeps every file and starts with no network', async ({ browser }) => {
  const { context, problems } = await phoneContext(browser);
  const page = await context.newPage();
  await installed(page);

  const expected = builtFiles(dir)
    .filter((file) => file !== 'sw.js')
    .sort();
  const cached = await page.evaluate(async () => {
    const urls: string[] = [];
    for (const name of await caches.keys()) {
      for (const request of await (await caches.open(name)).keys()) urls.push(request.url);
    }
    return urls;
  });
  expect(cached.map((url) => url.slice(server.url.length)).sort()).toEqual(expected);
  expect([...server.uncached].sort()).toEqual(expect.arrayContaining(expected));

  await context.setOffline(true);
  await page.reload();
  await expect(heading(page)).toBeVisible();
  // The phone's own folder opens at once, ready to be set up.
  await expect(page.getByLabel('公司名稱')).toBeVisible();
  expect((await workers(page)).controlled).toBe(true);
  // An address of the app never visited before starts it as well.
  await page.goto(`${server.url}?from=home-screen`);
  await expect(heading(page)).toBeVisible();
  expect(problems).toEqual([]);
  await context.close();
});

test('a new version waits until every window of the app has closed', async ({ browser }) => {
  const { context, problems } = await phoneContext(browser);
  const page = await context.newPage();
  await installed(page);
  await page.reload();
  await expect.poll(async () => (await workers(page)).controlled, workerSteps).toBe(true);
  const [old] = await cacheNames(page);
  const version = old?.match(/[0-9a-f]{16}$/)?.[0];
  expect(version, `cache ${old} is named by the build's version`).toBeTruthy();
  const next = `${old?.slice(0, -16)}${'0'.repeat(16)}`;
  server.workerEdit = [version ?? '', '0'.repeat(16)];

  await page.evaluate(async () => {
    await (await navigator.serviceWorker.getRegistration())?.update();
  });
  await expect
    .poll(() => workers(page), workerSteps)
    .toEqual({ installing: null, waiting: 'installed', active: 'activated', controlled: true });

  // While a window is open, another one still starts on the old version.
  const second = await context.newPage();
  await second.goto(server.url);
  await expect(heading(second)).toBeVisible();
  expect(await workers(second)).toEqual({
    installing: null,
    waiting: 'installed',
    active: 'activated',
    controlled: true,
  });
  expect((await cacheNames(second)).sort()).toEqual([old, next].sort());

  await page.close();
  await second.close();
  const reopened = await context.newPage();
  await reopened.goto(server.url);
  await expect(heading(reopened)).toBeVisible();
  await expect.poll(() => cacheNames(reopened), workerSteps).toEqual([next]);
  await expect
    .poll(() => workers(reopened), workerSteps)
    .toEqual({ installing: null, waiting: null, active: 'activated', controlled: true });
  expect(problems).toEqual([]);
  await context.close();
});

// What the phone's private folder holds for a case, read straight from the browser's storage.
function deviceCase(page: Page, caseNumber: string) {
  return page.evaluate(async (caseNumber) => {
    const top = await navigator.storage.getDirectory();
    const cases = await (await top.getDirectoryHandle('案件資料')).getDirectoryHandle('cases');
    for await (const [name, entry] of cases.entries()) {
      if (!name.startsWith(caseNumber) || entry.kind !== 'directory') continue;
      const folder = entry as FileSystemDirectoryHandle;
      const record = JSON.parse(
        await (await (await folder.getFileHandle('case.json')).getFile()).text(),
      );
      const photos = [];
      for (const window of record.windows) {
        for (const photo of window.photos) {
          let file: FileSystemDirectoryHandle = folder;
          const parts = photo.relativePath.split('/');
          for (const part of parts.slice(0, -1)) file = await file.getDirectoryHandle(part);
          const blob = await (await file.getFileHandle(parts.at(-1))).getFile();
          const bitmap = await createImageBitmap(blob);
          photos.push({
            type: blob.type || photo.mimeType,
            width: bitmap.width,
            height: bitmap.height,
          });
        }
      }
      return { folder: name, windows: record.windows.map((w: { code: string }) => w.code), photos };
    }
    return null;
  }, caseNumber);
}

test('a fitter sets up, measures with a camera photo and no signal, and finds it all the next day', async ({
  browser,
}) => {
  const { context, problems } = await phoneContext(browser);
  const page = await context.newPage();
  await installed(page);
  await context.setOffline(true);
  await page.reload();

  await expect(page.locator('.wizard__path')).toHaveText('案件資料');
  await page.getByLabel('公司名稱').fill('晨光窗簾');
  const next = page.getByRole('button', { name: '下一步' });
  for (let step = 0; step < 4; step++) await next.tap();
  await page.getByRole('button', { name: '建立並開始使用' }).tap();
  await expect(page.getByText('資料夾已初始化')).toBeVisible();

  await page.goto(`${server.url}?view=measure`);
  await page.getByLabel('丈量案件').selectOption('__new__');
  await page.getByLabel('新案件客戶姓名').fill('林先生');
  await page.getByLabel('新案件電話').fill('0933-222-111');
  await page.getByRole('button', { name: '建立案件並開始丈量' }).tap();
  await expect(page.getByRole('group', { name: '新增第 1 扇' })).toBeVisible();
  const caseNumber = await page.getByLabel('丈量案件').inputValue();

  // A phone camera's picture, larger than the phone keeps.
  await page.getByLabel('窗戶名稱').fill('落地窗');
  await page.getByLabel('丈量寬度').fill('240');
  await page.getByLabel('丈量高度').fill('265');
  await page.getByLabel('拍攝丈量照片').setInputFiles({
    name: 'IMG_0001.jpg',
    mimeType: 'image/jpeg',
    buffer: jpegBytes(2600, 1800, { noise: true }),
  });
  await page.getByRole('button', { name: '儲存並量下一扇' }).tap();
  await expect(page.locator('.measure__status')).toHaveText(
    /^已儲存 .*W01：240 × 265 公分，1 張照片/,
  );
  await page.getByLabel('丈量寬度').fill('120');
  await page.getByLabel('丈量高度').fill('150');
  await page.getByRole('button', { name: '儲存並量下一扇' }).tap();
  await expect(page.locator('.measure__status')).toHaveText(/^已儲存 .*W02：120 × 150 公分/);

  // The app is closed; the next day it starts again, still with no signal.
  await page.close();
  const nextDay = await context.newPage();
  await nextDay.goto(`${server.url}?view=measure`);
  await nextDay.getByLabel('丈量案件').selectOption(caseNumber);
  await expect(nextDay.getByRole('region', { name: '已量清單' }).getByRole('listitem')).toHaveCount(
    2,
  );
  expect(await deviceCase(nextDay, caseNumber)).toEqual({
    folder: `${caseNumber}_林先生`,
    windows: ['W01', 'W02'],
    photos: [{ type: 'image/jpeg', width: 2048, height: 1418 }],
  });
  expect(problems).toEqual([]);
  await context.close();
});
