import { expect, test } from '@playwright/test';

test.beforeEach(({ page }) => {
  page.on('pageerror', (error) => {
    throw error;
  });
});

test('a catalogue product is searched onto an order line and its area counted in 才', async ({
  page,
}) => {
  await page.goto('/?demo=1');
  // Wide enough for the order lines' table rather than their cards.
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.getByRole('row', { name: /李宅捲簾更換/ }).click();
  await page.getByRole('tab', { name: '進度與下單' }).click();

  const line = page.getByRole('table', { name: '下單項目' }).locator('tbody tr').first();
  await expect(line).toContainText('W01');
  await line.getByRole('group', { name: '資料庫品項' }).getByRole('button').click();
  const picker = page.getByRole('dialog', { name: '選擇系統簾品項' });
  await picker.getByLabel('搜尋下單品項').fill('ｒ７１１');
  await expect(picker.getByText(/^符合 1 筆/)).toBeVisible();
  await picker.getByRole('button', { name: '選用' }).click();
  await expect(picker).toBeHidden();

  await expect(line.getByLabel('品號')).toHaveValue('R711');
  await expect(line.getByLabel('單位')).toHaveValue('才');
  await expect(line.getByRole('group', { name: '資料庫品項' })).toContainText('APEX');
  // W01 is 180 × 200 cm: 39.21… 才, rounded up to a tenth.
  await line.getByRole('button', { name: '帶入 39.3 才' }).click();
  await expect(line.getByLabel('數量')).toHaveValue('39.3');

  await page.getByRole('button', { name: '儲存變更' }).click();
  await expect(page.getByRole('button', { name: '已儲存' })).toBeDisabled();
  await expect(line.getByLabel('品號')).toHaveValue('R711');
});
