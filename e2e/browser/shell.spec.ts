import { expect, type Locator, type Page, test } from '@playwright/test';

const nav = (page: Page) => page.getByRole('navigation', { name: '主選單' });

// Every test here also fails on an uncaught error in the page.
test.beforeEach(({ page }) => {
  page.on('pageerror', (error) => {
    throw error;
  });
});

test('test mode goes through all six steps into the main window', async ({ page }) => {
  await page.goto('/');
  await page.getByRole('button', { name: '以測試模式開始' }).click();
  await expect(page.getByText('（瀏覽器測試模式：資料只存在記憶體）')).toBeVisible();
  const next = page.getByRole('button', { name: '下一步' });
  await expect(next).toBeDisabled();
  await page.getByLabel('公司名稱').fill('沃莎設計');
  await page.getByLabel('案號前綴').fill('ab-x 12');
  await expect(page.getByLabel('案號前綴')).toHaveValue('ABX12');
  await page.getByLabel('選擇 Logo 檔案').setInputFiles({
    name: 'logo.png',
    mimeType: 'image/png',
    // A 1×1 transparent PNG.
    buffer: Buffer.from(
      'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
      'base64',
    ),
  });
  await expect(page.getByAltText('logo 預覽')).toBeVisible();
  await next.click();
  await page.getByRole('button', { name: /通用/ }).click();
  await next.click();
  await expect(page.getByPlaceholder('待安排丈量')).toHaveValue('待勘場');
  await page.getByRole('checkbox', { name: '隱藏' }).last().check();
  await next.click();
  await page.getByLabel('負責人（每行一位）').fill('小林\n阿豪');
  await next.click();
  await expect(page.getByText(/settings\.json（沃莎設計、通用/)).toContainText(
    'logo.png、8 個階段改名、1 個隱藏階段、2 位負責人、0 間工廠',
  );
  await page.getByRole('button', { name: '建立並開始使用' }).click();

  await expect(nav(page)).toBeVisible();
  await expect(page.getByText('資料夾已初始化')).toBeVisible();
  await expect(page.getByRole('img', { name: 'logo' })).toBeVisible();
  await expect(nav(page).getByRole('button')).toHaveText([
    '案件 (0)',
    '行程',
    '客戶',
    '設定',
    '說明',
  ]);
  await expect(page.locator('.sidebar__company')).toHaveText('沃莎設計');
});

test('the demo opens with its six cases counted', async ({ page }) => {
  await page.goto('/?demo=1');
  await expect(nav(page).getByRole('button')).toHaveText([
    '案件 (6)',
    '快速丈量',
    '行程',
    '客戶',
    '下單資料庫',
    '設定',
    '說明',
  ]);
  await nav(page).getByRole('button', { name: '說明' }).click();
  await expect(page.getByText('示範資料（記憶體）')).toBeVisible();
});

test('the demo in the generic trade has no quick measurement and no order library', async ({
  page,
}) => {
  await page.goto('/?demo=1&industry=generic');
  await expect(nav(page).getByRole('button')).toHaveText([
    '案件 (6)',
    '行程',
    '客戶',
    '設定',
    '說明',
  ]);
});

// Every screen but the case list loads when first opened: each address must still get past
// 載入中… to its own screen, with the side bar marking where it is.
const screens: { address: string; current: string | RegExp; shows: (page: Page) => Locator }[] = [
  {
    address: 'view=measure',
    current: '快速丈量',
    shows: (page) => page.getByRole('heading', { level: 1, name: '快速丈量' }),
  },
  {
    address: 'view=customers',
    current: '客戶',
    shows: (page) => page.getByPlaceholder('搜尋姓名、電話、LINE、地址…'),
  },
  {
    address: 'view=orders',
    current: '下單資料庫',
    shows: (page) => page.getByRole('heading', { level: 1, name: '窗簾下單資料庫' }),
  },
  {
    address: 'view=settings',
    current: '設定',
    shows: (page) => page.getByRole('heading', { level: 1, name: '設定' }),
  },
  {
    address: 'view=schedule',
    current: '行程',
    shows: (page) => page.getByRole('heading', { level: 2, name: '即將到來' }),
  },
  {
    address: 'view=help',
    current: '說明',
    shows: (page) => page.getByRole('heading', { level: 2, name: '快速上手' }),
  },
  {
    address: 'view=case',
    current: /^案件/,
    shows: (page) => page.getByRole('heading', { level: 1, name: /｜王宅全室窗簾$/ }),
  },
  {
    address: 'view=board',
    current: /^案件/,
    shows: (page) => page.getByRole('region', { name: /工廠製作中/ }).getByText('王宅全室窗簾'),
  },
];

for (const { address, current, shows } of screens) {
  test(`?${address} opens its screen`, async ({ page }) => {
    await page.goto(`/?demo=1&${address}`);
    await expect(shows(page)).toBeVisible();
    await expect(page.getByText('載入中…')).toHaveCount(0);
    await expect(nav(page).getByRole('button', { name: current })).toHaveAttribute(
      'aria-current',
      'page',
    );
  });
}

// ?tab= opens the case on that tab, whose own content shows in the panel.
const tabs: { tab: string; shows: (panel: Locator) => Locator }[] = [
  { tab: '基本資料', shows: (panel) => panel.getByRole('button', { name: '更換客戶…' }) },
  { tab: '窗戶', shows: (panel) => panel.getByRole('button', { name: '＋ 新增窗戶' }) },
  { tab: '報價', shows: (panel) => panel.getByRole('button', { name: /^＋ 新增報價/ }) },
  { tab: '進度與下單', shows: (panel) => panel.getByLabel('工廠單號') },
  {
    tab: '照片與附件',
    shows: (panel) => panel.getByRole('heading', { name: '附件', exact: true }),
  },
  { tab: '備註', shows: (panel) => panel.getByRole('heading', { name: '刪除這個案件' }) },
];

for (const { tab, shows } of tabs) {
  test(`?view=case&tab=${tab} opens the case on that tab`, async ({ page }) => {
    await page.goto(`/?demo=1&view=case&tab=${tab}`);
    await expect(shows(page.getByRole('tabpanel', { name: tab }))).toBeVisible();
    await expect(page.getByText('載入中…')).toHaveCount(0);
    await expect(page.getByRole('tab', { selected: true })).toHaveText(tab);
  });
}

test.describe('in a narrow window', () => {
  test.use({ viewport: { width: 375, height: 740 } });

  test('the side bar is one row of buttons that scrolls sideways', async ({ page }) => {
    await page.goto('/?demo=1');
    const buttons = nav(page).getByRole('button');
    await expect(buttons).toHaveCount(7);
    const boxes = await buttons.evaluateAll((all) =>
      all.map((button) => button.getBoundingClientRect()),
    );
    expect(new Set(boxes.map((box) => Math.round(box.top))).size).toBe(1);
    for (const box of boxes) expect(box.height).toBeGreaterThanOrEqual(44);
    const scrolls = await nav(page).evaluate((row) => row.scrollWidth > row.clientWidth);
    expect(scrolls).toBe(true);
    await expect(page.getByText('v1.1.5')).toBeHidden();
    await expect(page.locator('.sidebar__company')).toBeHidden();
    // Nothing of the page itself runs off the side.
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBe(375);
  });
});
