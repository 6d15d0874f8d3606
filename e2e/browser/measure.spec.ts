import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, type Page, test } from '@playwright/test';
import { jpegBytes, pngBytes } from '../fixtures/images.mjs';

const notices = (page: Page) => page.locator('.notices');
const status = (page: Page) => page.locator('.measure__status');
const measured = (page: Page) => page.getByRole('region', { name: '已量清單' });
const row = (page: Page, code: string) =>
  measured(page)
    .getByRole('listitem')
    .filter({ hasText: new RegExp(`^${code}\u3000`) });

let photoDir: string;
let photos: { front: string; side: string; plan: string };

test.beforeAll(async () => {
  photoDir = await mkdtemp(join(tmpdir(), 'measure-photos-'));
  photos = {
    front: join(photoDir, 'IMG_0001.jpg'),
    side: join(photoDir, 'IMG_0002.jpg'),
    plan: join(photoDir, 'sketch.png'),
  };
  await writeFile(photos.front, jpegBytes(64, 48));
  await writeFile(photos.side, jpegBytes(48, 64));
  await writeFile(photos.plan, pngBytes(40, 30));
});

test.afterAll(async () => {
  await rm(photoDir, { recursive: true, force: true });
});

test.beforeEach(({ page }) => {
  page.on('pageerror', (error) => {
    throw error;
  });
});

test.describe('on a phone held upright', () => {
  test.use({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });

  test('a case opened on site gets three windows, one changed and one deleted', async ({
    page,
  }) => {
    await page.goto('/?demo=1&view=measure');
    await page.getByLabel('丈量案件').selectOption('__new__');
    await expect(page.getByLabel('新案件客戶姓名')).toBeFocused();
    await page.getByLabel('新案件客戶姓名').fill('林先生');
    await page.getByLabel('新案件電話').fill('0933-222-111');
    await page.getByLabel('新案件地址').fill('板橋區文化路 8 號');
    await page.getByRole('button', { name: '建立案件並開始丈量' }).tap();
    await expect(page.getByRole('group', { name: '新增第 1 扇' })).toBeVisible();
    const caseNumber = await page.getByLabel('丈量案件').inputValue();
    expect(caseNumber).toMatch(/^VSC-\d{8}-\d{4}$/);

    // W01: typed in mm with full-width digits, a sewn curtain, two photos.
    await page.getByLabel('丈量單位').selectOption('mm');
    await page.getByLabel('窗戶名稱').fill('落地窗');
    await page.getByLabel('丈量寬度').fill('２４００');
    await page.getByLabel('丈量高度').fill('２６５０');
    await page.getByLabel('窗簾種類').selectOption({ label: '布簾' });
    await page.getByLabel('選取丈量照片').setInputFiles([photos.front, photos.side]);
    await page.getByRole('button', { name: '儲存並量下一扇' }).tap();
    await expect(status(page)).toHaveText('已儲存 客廳・W01：240 × 265 公分，2 張照片');

    // W02: back in cm, a roller blind in a curtain box, two of them.
    await page.getByLabel('丈量單位').selectOption('cm');
    await page.getByLabel('丈量房間').fill('主臥');
    await page.getByLabel('丈量寬度').fill('120');
    await page.getByLabel('丈量高度').fill('150');
    await page.getByLabel('丈量數量').fill('2');
    await page.getByLabel('窗簾種類').selectOption({ label: '捲簾' });
    await page.getByRole('checkbox', { name: '有窗簾盒' }).check();
    await page.getByLabel('窗簾盒寬').fill('130');
    await page.getByLabel('窗簾盒深').fill('15');
    await page.getByLabel('拍攝丈量照片').setInputFiles(photos.plan);
    await page.getByRole('button', { name: '儲存並量下一扇' }).tap();
    await expect(status(page)).toHaveText('已儲存 主臥・W02：120 × 150 公分 × 2，1 張照片');
    await expect(page.getByLabel('窗簾種類')).toHaveValue('roller');

    // W03: a third window, to be deleted below.
    await page.getByLabel('丈量寬度').fill('90');
    await page.getByLabel('丈量高度').fill('120');
    await page.getByRole('button', { name: '儲存並量下一扇' }).tap();
    await expect(measured(page)).toContainText('共 3 筆，數量合計 4');

    await row(page, 'W01').getByRole('button', { name: '修改' }).tap();
    await expect(page.getByText('已有 2 張照片（要刪照片請到案件頁）。')).toBeVisible();
    await page.getByLabel('丈量高度').fill('260');
    await page.getByRole('button', { name: '更新 W01' }).tap();
    await expect(status(page)).toHaveText('已更新 客廳・W01：240 × 260 公分，2 張照片');

    page.once('dialog', (dialog) => void dialog.accept());
    await row(page, 'W03').getByRole('button', { name: '刪除' }).tap();
    await expect(status(page)).toHaveText('已刪除 W03');
    await expect(measured(page).getByRole('listitem')).toHaveText([
      /^W01\u3000客廳・落地窗240 × 260 cm｜布簾｜未定｜2 張照片/,
      /^W02\u3000主臥・窗戶120 × 150 cm × 2｜捲簾｜未定｜1 張照片/,
    ]);
    await expect(notices(page).locator('.notice--error')).toHaveCount(0);
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBe(390);

    // The case editor shows what was measured, with the order lines it calls for.
    await page
      .getByRole('navigation', { name: '主選單' })
      .getByRole('button', { name: /^案件/ })
      .tap();
    await page.getByPlaceholder('搜尋案號、客戶、案名、地址…').fill(caseNumber);
    await page.getByRole('row', { name: /林先生/ }).tap();
    await page.getByRole('tab', { name: '窗戶' }).tap();
    await expect(page.getByText('2 面窗')).toBeVisible();
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.getByRole('tab', { name: '進度與下單' }).click();
    const lines = page.getByRole('table', { name: '下單項目' }).locator('tbody td:nth-child(2)');
    await expect(lines).toHaveText([
      '軌道 W01 落地窗｜軌道',
      '布料 W01 落地窗｜布料',
      '車縫 W01 落地窗｜車縫',
      '系統簾 W02 窗戶｜系統簾',
    ]);
  });
});
