import { expect, type Page, test } from '@playwright/test';

const nav = (page: Page) => page.getByRole('navigation', { name: '主選單' });
const notices = (page: Page) => page.locator('.notices');
const customerRow = (page: Page, name: string) =>
  page.getByRole('row').filter({ has: page.getByRole('cell', { name, exact: true }) });

test.beforeEach(({ page }) => {
  page.on('pageerror', (error) => {
    throw error;
  });
});

test('a case moves to another customer, who then has both cases; the customer left without cases is deleted', async ({
  page,
}) => {
  await page.goto('/?demo=1');
  await page.getByRole('row', { name: /王宅全室窗簾/ }).click();
  await expect(page.getByRole('heading', { name: '王小姐｜王宅全室窗簾' })).toBeVisible();

  await page.getByRole('button', { name: '更換客戶…' }).click();
  const dialog = page.getByRole('dialog', { name: '更換客戶' });
  await expect(dialog.getByRole('option', { name: /王小姐（目前的客戶）/ })).toBeDisabled();
  await dialog.getByRole('searchbox', { name: '搜尋客戶' }).fill('0933 222');
  await expect(dialog.getByRole('option')).toHaveCount(1);
  await dialog.getByRole('option', { name: /陳先生/ }).click();
  await dialog.getByRole('button', { name: '改為這位客戶' }).click();
  await expect(dialog).toBeHidden();

  await expect(page.getByRole('heading', { name: '陳先生｜王宅全室窗簾' })).toBeVisible();
  await expect(page.getByRole('status').filter({ hasText: '儲存變更後' })).toContainText(
    /從 王小姐 移到 陳先生，資料夾改名為 VSC-\d{8}-0001_陳先生/,
  );
  await page.getByRole('button', { name: '儲存變更' }).click();
  await expect(notices(page).getByText('已儲存').last()).toBeVisible();
  await expect(page.getByRole('button', { name: '已儲存' })).toBeDisabled();
  await expect(page.getByText('客戶：陳先生')).toBeVisible();

  await nav(page).getByRole('button', { name: '客戶' }).click();
  const chen = customerRow(page, '陳先生');
  await expect(chen.getByRole('button', { name: '王宅全室窗簾' })).toBeVisible();
  await expect(chen.getByRole('button', { name: '陳宅客廳＋主臥' })).toBeVisible();
  await expect(customerRow(page, '王小姐').getByRole('cell').nth(4)).toHaveText('—');

  await customerRow(page, '王小姐').getByRole('button', { name: '編輯' }).click();
  const editor = page.getByRole('dialog', { name: '編輯客戶' });
  page.once('dialog', (question) => {
    expect(question.message()).toBe('確定刪除客戶 王小姐？');
    void question.accept();
  });
  await editor.getByRole('button', { name: '刪除客戶' }).click();
  await expect(editor).toBeHidden();
  await expect(page.getByRole('cell', { name: '王小姐', exact: true })).toBeHidden();
  await expect(notices(page).getByText('已刪除客戶 王小姐')).toBeVisible();

  // The moved case opens from its new customer, under its number.
  await chen.getByRole('button', { name: '王宅全室窗簾' }).click();
  await expect(page.getByRole('heading', { name: '陳先生｜王宅全室窗簾' })).toBeVisible();
});

test('a duplicate customer is merged into another: its case moves, and it is gone', async ({
  page,
}) => {
  await page.goto('/?demo=1');
  await nav(page).getByRole('button', { name: '客戶' }).click();
  await customerRow(page, '李小姐').getByRole('button', { name: '編輯' }).click();
  const editor = page.getByRole('dialog', { name: '編輯客戶' });
  await expect(editor.getByRole('button', { name: '刪除客戶' })).toHaveCount(0);
  await expect(editor.getByText(/有 1 件案件，不能刪除/)).toBeVisible();
  await editor.getByRole('button', { name: '合併到其他客戶…' }).click();

  const merge = page.getByRole('dialog', { name: '合併客戶' });
  await merge.getByRole('searchbox', { name: '搜尋客戶' }).fill('林');
  await merge.getByRole('option', { name: /林太太/ }).click();
  await merge.getByRole('button', { name: '合併到 林太太' }).click();
  await expect(merge).toBeHidden();
  await expect(editor).toBeHidden();

  await expect(page.getByRole('cell', { name: '李小姐', exact: true })).toBeHidden();
  const lin = customerRow(page, '林太太');
  await expect(lin.getByRole('button', { name: '李宅捲簾更換' })).toBeVisible();
  await expect(lin.getByRole('button', { name: '林宅蜂巢簾' })).toBeVisible();
  await expect(notices(page).getByText('已將 李小姐 合併到 林太太（移動 1 件案件）')).toBeVisible();
});
