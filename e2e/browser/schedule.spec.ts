import { readFile } from 'node:fs/promises';
import { expect, type Page, test } from '@playwright/test';

const nav = (page: Page) => page.getByRole('navigation', { name: '主選單' });
const notices = (page: Page) => page.locator('.notices');
const overdue = (page: Page) => page.getByRole('region', { name: /^已過期未完成/ });
const upcoming = (page: Page) => page.getByRole('region', { name: '即將到來' });

// The demo's appointments are dated September 2026: on the 10th, 陳宅's measurement (the 4th)
// is overdue and the installation at 信義路 (the 22nd) is still to come.
test.beforeEach(async ({ page }) => {
  page.on('pageerror', (error) => {
    throw error;
  });
  await page.clock.setFixedTime(new Date('2026-09-10T10:00:00+08:00'));
});

test('the schedule splits the demo’s open appointments at today and a row opens its case', async ({
  page,
}) => {
  await page.goto('/?demo=1&view=schedule');
  await expect(overdue(page).getByRole('heading')).toHaveText('已過期未完成（1）');
  await expect(overdue(page).getByRole('listitem')).toHaveText([
    /^9\/4（五）未填時段丈量陳先生｜陳宅客廳＋主臥/,
  ]);
  await expect(upcoming(page).getByRole('listitem')).toHaveText([
    /^9\/22（二）未填時段安裝張設計師｜信義路樣品屋台北市大安區信義路四段 6 號｜/,
  ]);
  await expect(page.getByRole('button', { name: '📅 匯出全部即將到來（1）' })).toBeEnabled();

  await upcoming(page)
    .getByRole('button', { name: /張設計師｜信義路樣品屋/ })
    .click();
  await expect(page.getByRole('heading', { name: '張設計師｜信義路樣品屋' })).toBeVisible();
  await expect(nav(page).getByRole('button', { name: /^案件/ })).toHaveAttribute(
    'aria-current',
    'page',
  );
});

test('closing a case takes its appointment off the schedule', async ({ page }) => {
  await page.goto('/?demo=1');
  await page.getByRole('row', { name: /信義路樣品屋/ }).click();
  await page.getByRole('combobox', { name: '階段' }).selectOption({ label: '已結案' });
  await page.getByRole('button', { name: '儲存變更' }).click();
  await expect(notices(page).getByText('已儲存').last()).toBeVisible();

  await nav(page).getByRole('button', { name: '行程' }).click();
  await expect(upcoming(page)).toContainText(
    '沒有排定的丈量或安裝。到案件的「進度與下單」填日期就會出現在這裡。',
  );
  await expect(page.getByRole('button', { name: '📅 匯出全部即將到來（0）' })).toBeDisabled();
  await expect(overdue(page).getByRole('listitem')).toHaveText([/陳先生｜陳宅客廳＋主臥/]);
});

test('exporting all upcoming appointments downloads one calendar file', async ({ page }) => {
  await page.goto('/?demo=1&view=schedule');
  const downloading = page.waitForEvent('download');
  await page.getByRole('button', { name: '📅 匯出全部即將到來（1）' }).click();
  const download = await downloading;
  expect(download.suggestedFilename()).toBe('行程_2026-09-10.ics');
  await expect(notices(page).getByText('已匯出 1 筆行程')).toBeVisible();

  const text = await readFile(await download.path(), 'utf8');
  const lines = text.split('\r\n');
  expect(lines.filter((line) => line.startsWith('UID:'))).toEqual([
    'UID:VSC-20260913-0004-install@vossara-case-manager',
  ]);
  expect(lines).toEqual(
    expect.arrayContaining([
      'DTSTART;VALUE=DATE:20260922',
      'DTEND;VALUE=DATE:20260923',
      'SUMMARY:安裝｜張設計師 信義路樣品屋',
      'LOCATION:台北市大安區信義路四段 6 號',
      'TRIGGER:-PT18H',
    ]),
  );
  // The overdue measurement stays out of the file.
  expect(text).not.toContain('陳宅');
});

test.describe('in a narrow window', () => {
  test.use({ viewport: { width: 375, height: 740 } });

  test('each row stacks: when and what, the case, then the button across', async ({ page }) => {
    await page.goto('/?demo=1&view=schedule');
    const row = upcoming(page).getByRole('listitem');
    const caseButton = row.getByRole('button', { name: /信義路樣品屋/ });
    const addButton = row.getByRole('button', { name: '📅 加入行事曆' });
    const date = row.getByText('9/22（二）');
    const [dateBox, caseBox, addBox, rowBox] = await Promise.all(
      [date, caseButton, addButton, row].map((part) => part.boundingBox()),
    );
    if (!dateBox || !caseBox || !addBox || !rowBox) throw new Error('the row is not laid out');
    expect(caseBox.y).toBeGreaterThanOrEqual(dateBox.y + dateBox.height);
    expect(addBox.y).toBeGreaterThanOrEqual(caseBox.y + caseBox.height);
    expect(addBox.width).toBeGreaterThan(rowBox.width * 0.8);
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBe(375);
  });
});
