import { expect, type Page, test } from '@playwright/test';

test.beforeEach(({ page }) => {
  page.on('pageerror', (error) => {
    throw error;
  });
});

// A quote of the demo's first case with a fee line, saved into the case draft, then its print view.
async function openPrintView(page: Page) {
  await page.goto('/?demo=1&view=case&tab=報價');
  await page.getByRole('button', { name: /^＋ 新增報價/ }).click();
  const editor = page.getByRole('dialog', { name: /編輯報價$/ });
  await editor.getByRole('button', { name: '＋ 新增一行（安裝費、運費…）' }).click();
  await editor
    .getByLabel(/^品項名稱 /)
    .last()
    .fill('安裝費');
  await editor
    .getByLabel(/^品項單價 /)
    .last()
    .fill('1500');
  await editor.getByRole('button', { name: '儲存報價' }).click();
  await expect(editor).toBeHidden();
  await page.getByRole('button', { name: '列印／PDF' }).first().click();
  const view = page.getByRole('dialog', { name: /^列印 / });
  await expect(view.getByRole('article', { name: /^報價單 / })).toBeVisible();
  return view;
}

test.describe('the print view in a browser', () => {
  test('on a wide window the sheet shows at paper size under the bar, and only the sheet prints', async ({
    page,
  }) => {
    await page.setViewportSize({ width: 1280, height: 900 });
    const view = await openPrintView(page);
    await expect(view.getByText('列印時選「儲存為 PDF」即可得到 PDF 檔。')).toBeVisible();
    const sheet = view.locator('.quote-sheet__page').first();
    // 210 mm at 96 px an inch.
    expect(Math.round((await sheet.boundingBox())?.width ?? 0)).toBe(794);
    await expect(sheet).toContainText('安裝費');
    await page.screenshot({ path: 'test-results/print/browser-wide.png' });

    await page.emulateMedia({ media: 'print' });
    await expect(view.getByRole('button', { name: '列印／另存 PDF' })).toBeHidden();
    await expect(page.getByRole('navigation', { name: '主選單' })).toBeHidden();
    await expect(sheet).toBeVisible();
    expect((await sheet.boundingBox())?.y).toBe(0);
    await page.emulateMedia({ media: 'screen' });

    await view.getByRole('button', { name: '關閉' }).click();
    await expect(view).toBeHidden();
    await expect(page.getByRole('table', { name: '報價表' })).toBeVisible();
  });

  test('on a phone the bar stays in reach and the sheet keeps its size, scrolling sideways', async ({
    page,
  }) => {
    await page.setViewportSize({ width: 375, height: 740 });
    const view = await openPrintView(page);
    const bar = view.getByRole('button', { name: '列印／另存 PDF' });
    await expect(bar).toBeInViewport();
    const sheet = view.locator('.quote-sheet__page').first();
    expect(Math.round((await sheet.boundingBox())?.width ?? 0)).toBe(794);
    const paper = view.locator('.print-view__paper');
    const { scrollWidth, clientWidth } = await paper.evaluate((element) => ({
      scrollWidth: element.scrollWidth,
      clientWidth: element.clientWidth,
    }));
    expect(scrollWidth).toBeGreaterThan(clientWidth);
    // The page itself does not scroll sideways; only the paper area does.
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(
      375,
    );
    await page.screenshot({ path: 'test-results/print/browser-narrow.png' });
  });
});
