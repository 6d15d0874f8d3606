import { expect, type Page, test } from '@playwright/test';
import { jpegBytes } from '../fixtures/images.mjs';

const nav = (page: Page) => page.getByRole('navigation', { name: '主選單' });
const search = (page: Page) => page.getByPlaceholder('搜尋案號、客戶、案名、地址…');
const notices = (page: Page) => page.locator('.notices');

test.beforeEach(({ page }) => {
  page.on('pageerror', (error) => {
    throw error;
  });
});

async function saveCase(page: Page) {
  await page.getByRole('button', { name: '儲存變更' }).click();
  await expect(notices(page).getByText('已儲存').last()).toBeVisible();
  await expect(page.getByRole('button', { name: '已儲存' })).toBeDisabled();
}

test('a closed case is found only with the closed filter on', async ({ page }) => {
  await page.goto('/?demo=1');
  await page.getByRole('row', { name: /李宅捲簾更換/ }).click();
  await page.getByRole('combobox', { name: '階段' }).selectOption({ label: '已結案' });
  await saveCase(page);
  await page.getByRole('button', { name: '← 案件清單' }).click();

  await search(page).fill('  李宅捲簾  ');
  await expect(page.getByText('沒有符合的案件。')).toBeVisible();
  await page.getByLabel('顯示已結案／取消').check();
  const row = page.getByRole('row', { name: /李宅捲簾更換/ });
  await expect(row).toBeVisible();
  await expect(row.getByText('已結案')).toBeVisible();

  await page.getByRole('button', { name: '看板' }).click();
  await expect(
    page.getByRole('region', { name: /已結案/ }).getByText('李宅捲簾更換'),
  ).toBeVisible();
});

test('a new customer’s case gets three windows, their order lines, a save, and is deleted', async ({
  page,
}) => {
  await page.goto('/?demo=1');
  await page.getByRole('button', { name: '＋ 新增案件' }).click();
  const dialog = page.getByRole('dialog', { name: '新增案件' });
  await expect(dialog.getByLabel('客戶姓名')).toBeFocused();
  await dialog.getByLabel('客戶姓名').fill('周小姐');
  await dialog.getByLabel('電話').fill('0910-000-111');
  await dialog.getByLabel('施工地址').fill('新店區北新路 5 號');
  await dialog.getByRole('button', { name: '建立案件' }).click();

  await expect(page.getByRole('heading', { name: '周小姐｜周小姐 窗簾' })).toBeVisible();
  const caseNumber = await page.locator('.case-editor__number').innerText();
  expect(caseNumber).toMatch(/^VSC-\d{8}-0007$/);
  await expect(nav(page).getByRole('button', { name: '案件 (7)' })).toBeVisible();

  await page.getByRole('tab', { name: '窗戶' }).click();
  const sizes = [
    ['布簾', '240', '180'],
    ['捲簾', '120', '150'],
    ['電動簾', '300', '260'],
  ];
  for (const [curtain, width, height] of sizes) {
    await page.getByRole('button', { name: '＋ 新增窗戶' }).click();
    const form = page.getByRole('dialog', { name: /窗戶資料/ });
    await form.getByLabel('窗簾類型').selectOption({ label: curtain as string });
    await form.getByLabel('寬 (cm)').fill(width as string);
    await form.getByLabel('高 (cm)').fill(height as string);
    await form.getByRole('button', { name: '確定' }).click();
    await expect(form).toBeHidden();
  }
  await expect(page.getByText('3 面窗')).toBeVisible();

  // Wide enough for the order lines' table rather than their cards.
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.getByRole('tab', { name: '進度與下單' }).click();
  const lines = page.getByRole('table', { name: '下單項目' }).locator('tbody td:nth-child(2)');
  // Sewn curtain: track, fabric, sewing; roller: one system line; motorised: system and motor.
  await expect(lines).toHaveText([
    '軌道 W01 一般窗｜軌道',
    '布料 W01 一般窗｜布料',
    '車縫 W01 一般窗｜車縫',
    '系統簾 W02 一般窗｜系統簾',
    '系統簾 W03 一般窗｜系統簾',
    '馬達 W03 一般窗｜馬達',
  ]);
  await saveCase(page);

  await page.getByRole('button', { name: '← 案件清單' }).click();
  await search(page).fill(caseNumber);
  await page.getByRole('row', { name: /周小姐/ }).click();
  await page.getByRole('tab', { name: '窗戶' }).click();
  await expect(page.getByText('3 面窗')).toBeVisible();

  await page.getByRole('tab', { name: '備註' }).click();
  await page.getByRole('button', { name: '刪除案件…' }).click();
  await expect(page.getByRole('dialog', { name: '刪除案件' })).toContainText(
    `${caseNumber}_周小姐`,
  );
  await page.getByRole('button', { name: '確定刪除' }).click();
  await expect(notices(page).getByText('案件已刪除')).toBeVisible();
  await expect(search(page)).toBeVisible();
  await expect(nav(page).getByRole('button', { name: '案件 (6)' })).toBeVisible();
  await expect(page.getByRole('row', { name: /周小姐/ })).toHaveCount(0);
});

test('?view=board opens the board with the open stages', async ({ page }) => {
  await page.goto('/?demo=1&view=board');
  await expect(page.getByRole('button', { name: '看板' })).toHaveAttribute('aria-pressed', 'true');
  await expect(
    page.getByRole('region', { name: /工廠製作中/ }).getByText('王宅全室窗簾'),
  ).toBeVisible();
  await expect(page.getByRole('region', { name: /已結案/ })).toHaveCount(0);
});

test.describe('in a narrow window', () => {
  test.use({ viewport: { width: 375, height: 740 } });

  test('the list keeps the customer and the stage, with the number under the title', async ({
    page,
  }) => {
    await page.goto('/?demo=1');
    const row = page.getByRole('row', { name: /王宅全室窗簾/ });
    await expect(row).toBeVisible();
    await expect(page.getByRole('columnheader', { name: '客戶／案名' })).toBeVisible();
    await expect(page.getByRole('columnheader', { name: '階段' })).toBeVisible();
    for (const hidden of ['案號', '負責人', '下一步', '更新']) {
      await expect(page.getByRole('columnheader', { name: hidden })).toBeHidden();
    }
    await expect(row.getByText('VSC-20260910-0001')).toBeVisible();
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBe(375);
  });
});

test('a deleted photo and a deleted window come back with 復原', async ({ page }) => {
  await page.goto('/?demo=1');
  await page.getByRole('row', { name: /李宅捲簾更換/ }).click();
  await page.getByRole('tab', { name: '照片與附件' }).click();
  await page.getByLabel('＋ 加入照片').setInputFiles({
    name: '客廳.jpg',
    mimeType: 'image/jpeg',
    buffer: Buffer.from(jpegBytes(40, 30)),
  });
  const photos = page.getByRole('list', { name: '照片' }).getByRole('listitem');
  await expect(photos).toHaveCount(1);
  await photos.getByRole('button', { name: '刪除' }).click();
  await expect(photos).toHaveCount(0);
  await notices(page).getByRole('button', { name: '復原' }).click();
  await expect(photos).toHaveCount(1);
  await expect(photos.getByRole('img')).toHaveJSProperty('complete', true);
  expect(await photos.getByRole('img').evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(
    40,
  );

  await page.getByRole('tab', { name: /^窗戶/ }).click();
  const rows = page.getByRole('table', { name: '窗戶表' }).getByRole('row');
  const before = await rows.allTextContents();
  await rows.nth(1).getByRole('button', { name: '刪除' }).click();
  await expect(rows).toHaveCount(before.length - 1);
  await notices(page).getByRole('button', { name: '復原' }).click();
  await expect(rows).toHaveText(before);
});
