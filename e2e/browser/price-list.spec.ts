import { expect, test } from '@playwright/test';

test.beforeEach(({ page }) => {
  page.on('pageerror', (error) => {
    throw error;
  });
});

// A supplier's list as it comes, saved by a spreadsheet program with a byte-order mark.
const csv = `\uFEFF品牌,系列,品號,色號,牌價,單位,備註\r\nNOVA,捲簾／遮光,NV-880,NV-880-02,"1,250",才,2027 新品\r\n`;

test('an imported price list is picked on a quote line and on an order line', async ({ page }) => {
  await page.goto('/?demo=1&view=orders');
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.getByLabel('匯入價目表…').setInputFiles({
    name: 'NOVA 牌價.csv',
    mimeType: 'text/csv',
    buffer: Buffer.from(csv),
  });
  const dialog = page.getByRole('dialog', { name: '匯入價目表：NOVA 牌價.csv' });
  await expect(dialog.getByRole('status')).toHaveText('新增 1、更新 0、不變 0、無法匯入 0');
  await dialog.getByLabel('新品項類別').selectOption({ label: '系統簾' });
  await dialog.getByRole('button', { name: '匯入' }).click();
  await expect(page.getByText('已匯入價目表：新增 1、更新 0')).toBeVisible();

  await page
    .getByRole('navigation', { name: '主選單' })
    .getByRole('button', { name: /^案件/ })
    .click();
  await page.getByRole('row', { name: /李宅捲簾更換/ }).click();
  await page.getByRole('tab', { name: '報價' }).click();
  await page.getByRole('button', { name: '＋ 新增報價（從窗戶預填）' }).click();
  const editor = page.getByRole('dialog', { name: /編輯報價$/ });
  await editor.getByRole('button', { name: '選擇窗材' }).first().click();
  await editor.getByLabel('搜尋報價窗材').fill('ｎｖ－８８０');
  await expect(editor.getByText(/^符合 1 筆。/)).toBeVisible();
  await editor.getByRole('button', { name: '選用' }).click();
  await expect(editor.getByLabel(/^品項名稱 /).first()).toHaveValue(/NV-880/);
  // W01 is 180 × 200 cm: the area in 才 is one click away.
  await editor.getByRole('button', { name: '帶入 39.3 才' }).click();
  await expect(editor.getByLabel(/^品項數量 /).first()).toHaveValue('39.3');
  await editor
    .getByLabel(/^品項單價 /)
    .nth(1)
    .fill('800');
  await editor.getByRole('button', { name: '儲存報價' }).click();
  await expect(editor).toBeHidden();

  await page.getByRole('tab', { name: '進度與下單' }).click();
  const line = page.getByRole('table', { name: '下單項目' }).locator('tbody tr').first();
  await line.getByRole('group', { name: '資料庫品項' }).getByRole('button').click();
  const picker = page.getByRole('dialog', { name: '選擇系統簾品項' });
  await picker.getByLabel('搜尋下單品項').fill('NV-880');
  await expect(picker.getByText(/^符合 1 筆/)).toBeVisible();
  await picker.getByRole('button', { name: '選用' }).click();
  await expect(line.getByLabel('品號')).toHaveValue('NV-880');
  await expect(line.getByRole('group', { name: '資料庫品項' })).toContainText('NOVA');
});
