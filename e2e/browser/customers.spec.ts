import { expect, type Page, test } from '@playwright/test';

// The demo's book holds 王小姐 with the phone 0912-345-678 and her case 王宅全室窗簾.
const nav = (page: Page) => page.getByRole('navigation', { name: '主選單' });
const caseSearch = (page: Page) => page.getByPlaceholder('搜尋案號、客戶、案名、地址…');
const customerSearch = (page: Page) => page.getByPlaceholder('搜尋姓名、電話、LINE、地址…');
const bodyRows = (page: Page) => page.locator('tbody tr');

test.beforeEach(({ page }) => {
  page.on('pageerror', (error) => {
    throw error;
  });
});

test('a new case for a known name and phone, typed otherwise, goes to the customer already there', async ({
  page,
}) => {
  await page.goto('/?demo=1');
  await page.getByRole('button', { name: '＋ 新增案件' }).click();
  const dialog = page.getByRole('dialog', { name: '新增案件' });
  await dialog.getByLabel('客戶姓名').fill('王小姐');
  await dialog.getByLabel('電話').fill('0912345678');
  await expect(dialog.getByRole('status')).toHaveText(
    '已有客戶 王小姐（0912-345-678），將使用這位客戶',
  );
  await expect(dialog.getByRole('checkbox', { name: '仍建立新客戶' })).not.toBeChecked();
  await dialog.getByLabel('案名').fill('王宅書房捲簾');
  await dialog.getByRole('button', { name: '建立案件' }).click();

  await expect(page.getByRole('heading', { name: '王小姐｜王宅書房捲簾' })).toBeVisible();
  await page.getByRole('button', { name: '← 案件清單' }).click();
  await nav(page).getByRole('button', { name: '客戶' }).click();
  await customerSearch(page).fill('王小姐');
  await expect(bodyRows(page)).toHaveCount(1);
  const wang = bodyRows(page).first();
  await expect(wang).toContainText('0912-345-678');
  // Both of her cases sit on the one customer.
  await expect(wang.getByRole('button', { name: '王宅書房捲簾' })).toBeVisible();
  await expect(wang.getByRole('button', { name: '王宅全室窗簾' })).toBeVisible();

  await customerSearch(page).fill('0912 345');
  await expect(bodyRows(page)).toHaveCount(1);
  await expect(bodyRows(page).first()).toContainText('王小姐');
});

test('a case is found by part of its customer’s phone', async ({ page }) => {
  await page.goto('/?demo=1');
  await caseSearch(page).fill('345678');
  await expect(bodyRows(page)).toHaveCount(1);
  await expect(page.getByRole('row', { name: /王宅全室窗簾/ })).toBeVisible();

  await caseSearch(page).fill('0912 345');
  await expect(bodyRows(page)).toHaveCount(1);
  await expect(page.getByRole('row', { name: /王宅全室窗簾/ })).toBeVisible();

  await caseSearch(page).fill('345');
  await expect(page.getByText('沒有符合的案件。')).toBeVisible();
});
