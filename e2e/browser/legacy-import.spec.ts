import { expect, type Page, test } from '@playwright/test';

const nav = (page: Page) => page.getByRole('navigation', { name: '主選單' });

test.beforeEach(({ page }) => {
  page.on('pageerror', (error) => {
    throw error;
  });
});

// A case as the old browser edition stored it.
const legacy = (id: string, name: string, phone: string, projectName: string) => ({
  id,
  status: 'installation-scheduled',
  createdAt: '2024-03-01T02:00:00.000Z',
  updatedAt: '2024-03-02T02:00:00.000Z',
  estimate: {
    customer: { name, phone, projectName },
    rooms: [{ name: '客廳', windows: [{ code: 'W01', widthCm: 180, heightCm: 220 }] }],
  },
});

const chooseFile = (page: Page, records: unknown[]) =>
  page.getByLabel('選擇舊版匯出的 JSON 檔…').setInputFiles({
    name: '舊版案件.json',
    mimeType: 'application/json',
    buffer: Buffer.from(JSON.stringify(records)),
  });

test('old cases come into the demo folder through the settings page and are listed', async ({
  page,
}) => {
  await page.goto('/?demo=1&view=settings');
  const section = page.getByRole('region', { name: '匯入舊版（網頁版）案件' });
  await expect(section.locator('code').first()).toHaveText(/^copy\(localStorage\.getItem\(/);

  // The demo's 王小姐 is matched; its first case number is already there.
  await chooseFile(page, [
    legacy('OLD-1', '王小姐', '0912-345-678', '王小姐書房'),
    legacy('OLD-2', '黃先生', '', '黃宅客廳'),
    legacy('VSC-20260910-0001', '王小姐', '0912-345-678', '重複'),
  ]);
  const dialog = page.getByRole('dialog', { name: '匯入舊版案件' });
  await expect(dialog).toContainText('將新增 2 件案件、新增客戶 1 位、對到既有客戶 1 位。');
  await expect(dialog.getByRole('list', { name: '將略過的案件' })).toHaveText(
    'VSC-20260910-0001：案號已存在，未覆蓋',
  );
  await dialog.getByRole('button', { name: '匯入' }).click();
  await expect(page.getByText('匯入完成：新增客戶 1、新增案件 2、略過 1')).toBeVisible();
  await expect(dialog).toBeHidden();
  await expect(section.getByRole('list', { name: '略過的案件' })).toHaveText(
    'VSC-20260910-0001：案號已存在，未覆蓋',
  );

  await nav(page).getByRole('button', { name: '案件 (8)' }).click();
  await expect(page.getByRole('row', { name: /OLD-2.*黃先生.*黃宅客廳/ })).toBeVisible();
  await expect(page.getByRole('row', { name: /OLD-1.*王小姐.*王小姐書房/ })).toBeVisible();

  // The same file again has nothing new, and says so without an import button.
  await nav(page).getByRole('button', { name: '設定' }).click();
  await chooseFile(page, [legacy('OLD-1', '王小姐', '0912-345-678', '王小姐書房')]);
  await expect(dialog).toContainText('檔案裡沒有可以匯入的新案件。');
  await expect(dialog.getByRole('button', { name: '匯入' })).toHaveCount(0);
});

test('a fresh folder’s empty case list leads to the import', async ({ page }) => {
  await page.goto('/');
  await page.getByRole('button', { name: '以測試模式開始' }).click();
  await page.getByLabel('公司名稱').fill('沃莎設計');
  const next = page.getByRole('button', { name: '下一步' });
  for (let step = 0; step < 4; step++) await next.click();
  await page.getByRole('button', { name: '建立並開始使用' }).click();

  await page.getByRole('button', { name: '到設定頁匯入舊版資料' }).click();
  await expect(page.getByLabel('選擇舊版匯出的 JSON 檔…')).toBeFocused();
  await expect(page.getByRole('heading', { name: '匯入舊版（網頁版）案件' })).toBeInViewport();
  await chooseFile(page, [legacy('OLD-1', '陳先生', '', '陳宅')]);
  await page
    .getByRole('dialog', { name: '匯入舊版案件' })
    .getByRole('button', { name: '匯入' })
    .click();
  await nav(page).getByRole('button', { name: '案件 (1)' }).click();
  await expect(page.getByRole('row', { name: /OLD-1.*陳先生.*陳宅/ })).toBeVisible();
});
