// The customer's side of online signing, on a phone-sized touch screen, against the real
// signing service: the page the link opens, signing it with a finger, and the pages of a link
// that can no longer be signed.
import { execFileSync } from 'node:child_process';
import { type CDPSession, expect, type Page, test } from '@playwright/test';
import { alphaAt, decodePng } from '../fixtures/png-decode.mjs';
import {
  addKey,
  newDataFolder,
  newKey,
  quotePayload,
  type RunningService,
  removeDataFolder,
  request,
  startService,
} from '../service/harness.mjs';

test.use({
  viewport: { width: 390, height: 844 },
  hasTouch: true,
  isMobile: true,
  deviceScaleFactor: 2,
});

const key = newKey();
let data: string;
let service: RunningService;

test.beforeAll(async () => {
  data = await newDataFolder();
  await addKey(data, key);
  service = await startService({ data });
});
test.afterAll(async () => {
  await service.stop();
  await removeDataFolder(data);
});

async function createLink(n: number) {
  const created = await request(service.url, 'POST', '/v1/requests', {
    key,
    body: quotePayload(n),
  });
  expect(created.status).toBe(201);
  return created.body as { id: string; url: string };
}

// A finger on the screen, through Chromium's own touch input, so the page sees touch pointers.
async function swipe(
  page: Page,
  touch: CDPSession,
  [first, ...rest]: [[number, number], ...Array<[number, number]>],
) {
  const box = await page.locator('.pad canvas').boundingBox();
  if (!box) throw new Error('the signature pad is not on screen');
  const at = ([x, y]: [number, number]) => [{ x: box.x + x, y: box.y + y }];
  await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(first) });
  for (const point of rest)
    await touch.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(point) });
  await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

test('the customer reads the quote, ticks, types a name, signs with a finger and sees it done', async ({
  page,
}) => {
  const link = await createLink(1);
  await page.goto(link.url);
  await expect(page.getByRole('heading', { name: '沃莎設計' })).toBeVisible();
  await expect(page.getByRole('heading', { name: '報價單 Q-20260912-0001' })).toBeVisible();
  await expect(page.getByText('遮光布簾')).toBeVisible();
  const total = quotePayload(1).quote.total.toLocaleString('en-US');
  await expect(page.locator('.totals .grand')).toHaveText(`總計NT$ ${total}`);

  const confirm = page.getByRole('button', { name: '確認簽署' });
  const boxes = page.getByRole('checkbox');
  await expect(boxes).toHaveCount(3);
  for (const box of await boxes.all()) await box.check();
  await page.getByLabel('簽署人姓名').fill('王小美');
  await expect(confirm).toBeDisabled();

  await page.locator('.pad').scrollIntoViewIfNeeded();
  const scrolled = await page.evaluate(() => window.scrollY);
  const touch = await page.context().newCDPSession(page);
  // A first stroke, cleared, then the real one: drawing does not scroll the page.
  await swipe(page, touch, [
    [30, 40],
    [120, 60],
  ]);
  await expect(page.getByRole('button', { name: '清除重簽' })).toBeEnabled();
  await page.getByRole('button', { name: '清除重簽' }).click();
  await expect(confirm).toBeDisabled();
  await swipe(page, touch, [
    [40, 150],
    [110, 80],
    [180, 160],
    [250, 70],
    [320, 150],
  ]);
  expect(await page.evaluate(() => window.scrollY)).toBe(scrolled);
  await boxes.first().uncheck();
  await expect(confirm).toBeDisabled();
  await boxes.first().check();
  await expect(confirm).toBeEnabled();
  const padPixels = await page
    .locator('.pad canvas')
    .evaluate((c: HTMLCanvasElement) => [c.width, c.height]);
  expect(padPixels[0]).toBeGreaterThan(600); // about 330 CSS pixels at density 2
  await confirm.click();

  await expect(page.getByRole('heading', { name: '已完成簽署' })).toBeVisible();
  await expect(page.getByText(/王小美 已於 \d{4}\/\d\d\/\d\d \d\d:\d\d 完成簽署。/)).toBeVisible();
  await expect(page.getByRole('checkbox')).toHaveCount(0);

  const state = await request(service.url, 'GET', `/v1/requests/${link.id}`, { key });
  expect(state.body.status).toBe('signed');
  expect(state.body.signature.signerName).toBe('王小美');
  expect(state.body.signature.acceptedTerms).toEqual(quotePayload(1).terms);
  const png = decodePng(Buffer.from(state.body.signature.imageDataUrl.split(',')[1], 'base64'));
  // The device's pixel density, strokes on a transparent ground, the cleared stroke gone.
  expect([png.width, png.height]).toEqual(padPixels);
  expect(alphaAt(png, 2, 2)).toBe(0);
  expect(alphaAt(png, 60 * 2, 50 * 2)).toBe(0);
  expect(alphaAt(png, 40 * 2, 150 * 2)).toBeGreaterThan(0);
});

test('a revoked or expired link shows its own page and offers no signing', async ({ page }) => {
  const revoked = await createLink(2);
  expect((await request(service.url, 'DELETE', `/v1/requests/${revoked.id}`, { key })).status).toBe(
    200,
  );
  const expired = await createLink(3);
  // Fourteen days are not waited out: the request's expiry is moved into the past in its file.
  execFileSync('/usr/bin/python3', [
    '-c',
    'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute("update requests set expires_at=0 where id=?", (sys.argv[2],)); c.commit()',
    `${data}/signing.sqlite3`,
    expired.id,
  ]);

  for (const [link, heading] of [
    [revoked, '連結已撤銷'],
    [expired, '連結已過期'],
  ] as const) {
    const response = await page.goto(link.url);
    expect(response?.status()).toBe(410);
    await expect(page.getByRole('heading', { name: heading })).toBeVisible();
    await expect(page.getByText('02-2345-6789').last()).toBeVisible();
    await expect(page.getByRole('button', { name: '確認簽署' })).toHaveCount(0);
  }
});
