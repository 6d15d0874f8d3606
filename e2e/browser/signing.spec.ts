import { readFile } from 'node:fs/promises';
import { type CDPSession, expect, type Locator, type Page, test } from '@playwright/test';
import { alphaAt, decodePng, strongestNear } from '../fixtures/png-decode.mjs';

test.beforeEach(({ page }) => {
  page.on('pageerror', (error) => {
    throw error;
  });
});

type Point = { x: number; y: number };

// Real touches through the browser's input pipeline, so that touch-action decides whether the
// drag scrolls, exactly as it does under a finger.
async function touchDrag(cdp: CDPSession, points: Point[]) {
  const [first, ...rest] = points;
  if (!first) return;
  const touch = (point: Point) => [{ x: point.x, y: point.y, id: 1, radiusX: 2, radiusY: 2 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: touch(first) });
  for (const point of rest) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: touch(point) });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// Straight runs between the corners, in steps of a few pixels as a finger reports them.
function path(corners: Point[], step = 6): Point[] {
  const points: Point[] = [];
  corners.forEach((to, i) => {
    const from = corners[i - 1];
    if (!from) {
      points.push(to);
      return;
    }
    const count = Math.ceil(Math.hypot(to.x - from.x, to.y - from.y) / step);
    for (let n = 1; n <= count; n++) {
      points.push({
        x: from.x + ((to.x - from.x) * n) / count,
        y: from.y + ((to.y - from.y) * n) / count,
      });
    }
  });
  return points;
}

async function scrollState(page: Page) {
  return page.evaluate(() => ({
    page: window.scrollY,
    dialog: document.querySelector('.ui-dialog__body')?.scrollTop ?? -1,
    zoom: window.visualViewport?.scale ?? 1,
  }));
}

async function settledScroll(page: Page) {
  let last = await scrollState(page);
  await expect
    .poll(async () => {
      const now = await scrollState(page);
      const same = JSON.stringify(now) === JSON.stringify(last);
      last = now;
      return same;
    })
    .toBe(true);
  return last;
}

async function box(locator: Locator) {
  const found = await locator.boundingBox();
  if (!found) throw new Error('not on screen');
  return found;
}

test.describe('signing in person on a phone', () => {
  test.use({
    viewport: { width: 375, height: 640 },
    hasTouch: true,
    isMobile: true,
    deviceScaleFactor: 2,
  });

  test('a finger-drawn signature accepts the quote and is kept as a transparent PNG', async ({
    page,
  }) => {
    const number = 'VSC-20260910-0001-Q1';
    await page.goto('/?demo=1&view=case&tab=報價');
    await page.getByRole('button', { name: /^＋ 新增報價/ }).tap();
    const editor = page.getByRole('dialog', { name: /編輯報價$/ });
    await editor.getByRole('button', { name: '儲存報價' }).tap();
    await expect(editor).toBeHidden();

    const card = page.getByRole('list', { name: '報價卡片' }).getByRole('listitem').filter({
      hasText: number,
    });
    await card.getByRole('button', { name: '當面簽名' }).tap();
    const dialog = page.getByRole('dialog', { name: `${number} 當面簽名` });
    await expect(dialog.getByLabel('簽署人姓名')).toBeFocused();
    await dialog.getByLabel('簽署人姓名').fill('王美麗');
    for (const box of await dialog.getByRole('checkbox').all()) await box.tap();
    const confirm = dialog.getByRole('button', { name: '確認簽署' });
    await expect(confirm).toBeDisabled();

    const cdp = await page.context().newCDPSession(page);
    // The same drag outside the pad does scroll the dialog, so the check below can fail.
    const body = dialog.locator('.ui-dialog__body');
    await body.evaluate((element) => {
      element.scrollTop = 0;
    });
    expect(await body.evaluate((element) => element.scrollHeight > element.clientHeight)).toBe(
      true,
    );
    const summary = await box(dialog.locator('.in-person-signing__summary'));
    const x = summary.x + summary.width / 2;
    await touchDrag(
      cdp,
      path(
        [
          { x, y: summary.y + 60 },
          { x, y: summary.y - 10 },
        ],
        4,
      ),
    );
    await expect.poll(async () => (await scrollState(page)).dialog).toBeGreaterThan(0);

    const pad = dialog.getByLabel('簽名板');
    await pad.scrollIntoViewIfNeeded();
    const before = await settledScroll(page);
    const area = await box(pad);
    // Up, down and up again: a drag either way would have scrolled something if let through.
    const corners = [
      { x: 40, y: 170 },
      { x: 120, y: 40 },
      { x: 200, y: 180 },
      { x: 280, y: 60 },
    ];
    await touchDrag(
      cdp,
      path(corners.map((point) => ({ x: area.x + point.x, y: area.y + point.y }))),
    );
    await expect(dialog.getByText('請客戶在此簽名')).toBeHidden();
    expect(await settledScroll(page)).toEqual(before);
    expect(area.height).toBe(224);

    await expect(confirm).toBeEnabled();
    await confirm.tap();
    await expect(dialog).toBeHidden();
    await expect(page.getByText(`${number} 已簽認並存檔`)).toBeVisible();
    await expect(card.getByText('已簽認')).toBeVisible();
    await expect(card.getByText(/王美麗/)).toBeVisible();

    await page.getByRole('tab', { name: '照片與附件' }).tap();
    const fileName = `${number}_簽名_王美麗.png`;
    const attachment = page.getByRole('list', { name: '附件清單' }).getByRole('listitem').filter({
      hasText: fileName,
    });
    await expect(attachment).toContainText(`attachments/${fileName}`);
    // The browser has no program to open it with and saves a copy: the bytes as stored.
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      attachment.getByRole('button', { name: '開啟' }).tap(),
    ]);
    expect(download.suggestedFilename()).toBe(fileName);
    const png = decodePng(new Uint8Array(await readFile(await download.path())));

    expect({ width: png.width, height: png.height, colorType: png.colorType }).toEqual({
      width: Math.round(area.width * 2),
      height: Math.round(area.height * 2),
      colorType: 6,
    });
    const last = { x: png.width - 1, y: png.height - 1 };
    expect([
      alphaAt(png, 0, 0),
      alphaAt(png, last.x, 0),
      alphaAt(png, 0, last.y),
      alphaAt(png, last.x, last.y),
    ]).toEqual([0, 0, 0, 0]);
    // Halfway along each straight run the stroke is solid near-black (#111827).
    for (const [i, to] of corners.slice(1).entries()) {
      const from = corners[i] as Point;
      const mid = { x: (from.x + to.x) / 2, y: (from.y + to.y) / 2 };
      const ink = strongestNear(png, Math.round(mid.x * 2), Math.round(mid.y * 2), 2);
      expect(ink.alpha, `stroke near ${mid.x},${mid.y}`).toBe(255);
      expect(ink.rgb).toEqual([0x11, 0x18, 0x27]);
    }
    // Well away from every stroke the picture stays see-through.
    expect(strongestNear(png, 10 * 2, 110 * 2, 6).alpha).toBe(0);
  });
});
