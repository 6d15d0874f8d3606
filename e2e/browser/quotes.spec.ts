import { expect, type Page, test } from '@playwright/test';

test.beforeEach(({ page }) => {
  page.on('pageerror', (error) => {
    throw error;
  });
});

const editorOf = (page: Page) => page.getByRole('dialog', { name: /編輯報價$/ });

async function pickBySearch(page: Page, lineIndex: number, typed: string, quantity: string) {
  const editor = editorOf(page);
  await editor.getByRole('button', { name: '選擇窗材' }).nth(lineIndex).click();
  await editor.getByLabel('搜尋報價窗材').fill(typed);
  await expect(editor.getByText(/^符合 1 筆。/)).toBeVisible();
  await editor.getByRole('button', { name: '選用' }).click();
  await expect(editor.getByLabel('搜尋報價窗材')).toBeHidden();
  await editor
    .getByLabel(/^品項數量 /)
    .nth(lineIndex)
    .fill(quantity);
}

test('a quote priced from the catalogue, with a fee and a discount, is saved and later voided', async ({
  page,
}) => {
  await page.goto('/?demo=1');
  await page.getByRole('row', { name: /李宅捲簾更換/ }).click();
  await page.getByRole('tab', { name: '報價' }).click();
  await expect(page.getByText('0 份報價')).toBeVisible();
  await page.getByRole('button', { name: '＋ 新增報價（從窗戶預填）' }).click();

  const editor = editorOf(page);
  await expect(editor).toBeVisible();
  await expect(editor.getByLabel(/^品項數量 /)).toHaveCount(2);

  // Codes typed in full width find the half-width catalogue codes.
  await pickBySearch(page, 0, 'Ｒ７１１', '20');
  await pickBySearch(page, 1, 'ＵＲ－Ｐ３７', '15');
  await expect(editor.getByLabel(/^品項名稱 /).first()).toHaveValue('APEX／捲簾／遮光系列 R711');

  // A third line from the browser, by its chips.
  await editor.getByRole('button', { name: '＋ 從窗材資料庫選擇' }).click();
  await editor.getByRole('button', { name: /^柔絲百葉55mm/ }).click();
  await editor.getByRole('button', { name: 'TR-501' }).click();
  await editor
    .getByLabel(/^品項數量 /)
    .nth(2)
    .fill('10');

  await editor.getByRole('button', { name: '＋ 新增一行（安裝費、運費…）' }).click();
  await editor
    .getByLabel(/^品項名稱 /)
    .nth(3)
    .fill('安裝費');
  await editor
    .getByLabel(/^品項單價 /)
    .nth(3)
    .fill('1500');
  await editor.getByLabel('折扣').fill('500');

  // 3,200 + 2,595 + 3,000 + 1,500 = 10,295; less 500 = 9,795; 5% tax 489.75 → 490.
  const totals = editor.getByRole('definition');
  await expect(editor.locator('.quote-totals')).toContainText('NT$ 10,295');
  await expect(totals.last()).toHaveText('NT$ 10,285');
  await editor.getByRole('button', { name: '儲存報價' }).click();
  await expect(editor).toBeHidden();

  const row = page.getByRole('table', { name: '報價表' }).getByRole('row', { name: /NT\$ 10,285/ });
  await expect(row).toBeVisible();
  await page.getByRole('button', { name: '儲存變更' }).click();
  await expect(page.getByRole('button', { name: '已儲存' })).toBeDisabled();

  await page.getByRole('button', { name: '← 案件清單' }).click();
  await page.getByRole('row', { name: /李宅捲簾更換/ }).click();
  await page.getByRole('tab', { name: '基本資料' }).click();
  await expect(page.getByLabel('報價金額（元）')).toHaveValue('10285');
  await page.getByRole('tab', { name: '報價' }).click();
  await expect(page.getByText('1 份報價')).toBeVisible();
  await row.getByRole('button', { name: '作廢' }).click();
  await expect(row.getByText('作廢')).toBeVisible();
  await expect(row.getByRole('button', { name: '編輯' })).toHaveCount(0);
  await page.getByRole('button', { name: '儲存變更' }).click();
  await expect(page.getByRole('button', { name: '已儲存' })).toBeDisabled();
  await page.getByRole('tab', { name: '基本資料' }).click();
  await expect(page.getByLabel('報價金額（元）')).toHaveValue('');
});

test('a catalogue row saved from the order library keeps its price and stays one row', async ({
  page,
}) => {
  await page.goto('/?demo=1&view=orders');
  await expect(page.getByRole('button', { name: /^APEX/ })).toBeVisible();
  await page.getByRole('button', { name: /^柔絲百葉55mm/ }).click();
  await page.getByRole('button', { name: 'TR-501' }).click();
  const editor = page.getByRole('dialog');
  await expect(editor.getByLabel('公開牌價')).toHaveValue('300');
  await editor.getByLabel('供應商／工廠').fill('大同窗簾');
  await editor.getByRole('button', { name: '儲存' }).click();
  await expect(editor).toBeHidden();
  await page.getByRole('button', { name: 'TR-501' }).click();
  await expect(page.getByRole('dialog').getByLabel('供應商／工廠')).toHaveValue('大同窗簾');
});
