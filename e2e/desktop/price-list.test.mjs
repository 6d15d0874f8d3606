// A supplier's price workbook imported through the real program: a sheet large enough that the
// reader unzips it in a worker, which the page's rules must allow, and the items on disk after.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import writeExcelFile from 'write-excel-file/node';
import {
  chooseFolder,
  click,
  readJson,
  recordNotices,
  waitForNotice,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { startHost } from './harness.mjs';

const rows = 20000;

async function bigWorkbook(file) {
  const header = ['品牌', '系列', '品號', '色號', '牌價', '單位', '備註'].map((value) => ({
    value,
  }));
  const sheet = [header];
  for (let i = 1; i <= rows; i++) {
    const code = `R${String(i).padStart(5, '0')}`;
    sheet.push(
      [
        'APEX',
        '捲簾／遮光',
        code,
        `${code}-${i % 7}`,
        100 + (i % 400),
        '才',
        `第 ${i} 列 備註`,
      ].map((value) => ({ value })),
    );
  }
  await writeFile(file, await writeExcelFile(sheet).toBuffer());
}

test('a 20,000-row workbook is read, previewed and imported into order-library.json', async () => {
  const host = await startHost();
  try {
    const { browser } = host;
    const folder = path.join(host.home, '案件資料');
    await writeSetUpFolder(folder);
    await chooseFolder(host, folder);
    await recordNotices(browser);
    await click(browser, '//nav[@aria-label="主選單"]//button[normalize-space()="下單資料庫"]');

    const workbook = path.join(host.home, 'APEX 牌價.xlsx');
    await bigWorkbook(workbook);
    await (await browser.$('input[type="file"][accept*=".xlsx"]')).addValue(workbook);
    const dialog = await browser.$('//*[@role="dialog"][.//h2[contains(., "匯入價目表")]]');
    await dialog.waitForDisplayed({ timeout: 120000 });
    assert.match(await dialog.getText(), new RegExp(`新增 ${rows}、更新 0、不變 0、無法匯入 0`));
    await click(browser, '//*[@role="dialog"]//button[normalize-space()="匯入"]');
    await waitForNotice(browser, { kind: 'info', text: `已匯入價目表：新增 ${rows}、更新 0` });

    const { items } = await readJson(path.join(folder, 'order-library.json'));
    assert.equal(items.length, rows);
    assert.ok(items.some((item) => item.productCode === 'R12345' && item.publicListPrice === 445));
  } finally {
    await host.stop();
  }
});
