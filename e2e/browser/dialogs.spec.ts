import { expect, type Locator, type Page, test } from '@playwright/test';

test.beforeEach(({ page }) => {
  page.on('pageerror', (error) => {
    throw error;
  });
});

const number = 'VSC-20260910-0001-Q1';
const question = (page: Page) =>
  page.getByRole('alertdialog', { name: '要放棄尚未儲存的變更嗎？' });

async function box(locator: Locator) {
  const found = await locator.boundingBox();
  if (!found) throw new Error('not on screen');
  return found;
}

// The first demo case's quotes, with one new draft quote saved as it was prefilled.
async function caseWithQuote(page: Page) {
  await page.goto('/?demo=1&view=case&tab=報價');
  await page.getByRole('button', { name: /^＋ 新增報價/ }).click();
  const editor = page.getByRole('dialog', { name: `${number} 編輯報價` });
  await editor.getByRole('button', { name: '儲存報價' }).click();
  await expect(editor).toBeHidden();
  return page.getByRole('table', { name: '報價表' }).getByRole('row', { name: new RegExp(number) });
}

test('a click beside the signing pad asks first, and 繼續編輯 keeps the signature', async ({
  page,
}) => {
  const row = await caseWithQuote(page);
  await row.getByRole('button', { name: '當面簽名' }).click();
  const dialog = page.getByRole('dialog', { name: `${number} 當面簽名` });
  const pad = dialog.getByLabel('簽名板');
  const clear = dialog.getByRole('button', { name: '清除重簽' });
  await pad.scrollIntoViewIfNeeded();
  const area = await box(pad);
  await page.mouse.move(area.x + 40, area.y + 40);
  await page.mouse.down();
  await page.mouse.move(area.x + 120, area.y + 120, { steps: 8 });
  await page.mouse.move(area.x + 200, area.y + 50, { steps: 8 });
  await page.mouse.up();
  await expect(clear).toBeEnabled();

  // The top left corner of the window is the backdrop, beside the centred dialog.
  await page.mouse.click(4, 4);
  await expect(question(page)).toBeVisible();
  await expect(dialog).toBeVisible();
  const keep = question(page).getByRole('button', { name: '繼續編輯' });
  await expect(keep).toBeFocused();
  await keep.click();

  await expect(question(page)).toBeHidden();
  await expect(dialog).toBeVisible();
  await expect(clear).toBeEnabled();
  // The ink itself is still on the pad.
  const inked = await pad.evaluate((canvas: HTMLCanvasElement) => {
    const data = canvas.getContext('2d')?.getImageData(0, 0, canvas.width, canvas.height).data;
    return data ? data.some((value, i) => i % 4 === 3 && value > 0) : false;
  });
  expect(inked).toBe(true);

  // With the pad cleared again there is nothing to lose: a click beside it closes at once.
  await clear.click();
  await page.mouse.click(4, 4);
  await expect(dialog).toBeHidden();
  await expect(question(page)).toBeHidden();
});

test('Escape in the quote editor asks first; 繼續編輯 keeps the new lines, which are saved', async ({
  page,
}) => {
  const row = await caseWithQuote(page);
  await row.getByRole('button', { name: '編輯' }).click();
  const editor = page.getByRole('dialog', { name: `${number} 編輯報價` });
  const names = editor.getByLabel(/^品項名稱 /);
  const prices = editor.getByLabel(/^品項單價 /);
  const before = await names.count();

  const addLine = editor.getByRole('button', { name: '＋ 新增一行（安裝費、運費…）' });
  await addLine.click();
  await names.nth(before).fill('安裝費');
  await prices.nth(before).fill('1500');
  await addLine.click();
  await names.nth(before + 1).fill('運費');
  await prices.nth(before + 1).fill('800');

  await page.keyboard.press('Escape');
  await expect(question(page)).toBeVisible();
  const keep = question(page).getByRole('button', { name: '繼續編輯' });
  await expect(keep).toBeFocused();
  await keep.click();
  await expect(question(page)).toBeHidden();
  await expect(names).toHaveCount(before + 2);
  await expect(names.nth(before)).toHaveValue('安裝費');
  await expect(names.nth(before + 1)).toHaveValue('運費');

  await editor.getByRole('button', { name: '儲存報價' }).click();
  await expect(editor).toBeHidden();
  await expect(question(page)).toBeHidden();

  await row.getByRole('button', { name: '編輯' }).click();
  await expect(names).toHaveCount(before + 2);
  await expect(names.nth(before)).toHaveValue('安裝費');
  await expect(names.nth(before + 1)).toHaveValue('運費');
  await expect(prices.nth(before + 1)).toHaveValue('800');
  // Opened again and left untouched, it closes on Escape without asking.
  await page.keyboard.press('Escape');
  await expect(editor).toBeHidden();
  await expect(question(page)).toBeHidden();
});
