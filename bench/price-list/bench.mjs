// A supplier's price workbook of 20,000 rows imported through the real desktop program: from
// choosing the file to the preview on screen (read, header found, every row checked and merged
// against the library), then from 匯入 to order-library.json written and the notice shown. The
// same for the rows as a CSV. Budget: preview under 10 s and import under 10 s for each.
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import writeExcelFile from 'write-excel-file/node';
import {
  chooseFolder,
  click,
  recordNotices,
  waitForNotice,
  writeSetUpFolder,
} from '../../e2e/desktop/app-helpers.mjs';
import { startHost } from '../../e2e/desktop/harness.mjs';
import { machineLoad, median } from '../stats.mjs';

const ROWS = Number(process.env.ROWS ?? 20000);
const RUNS = Number(process.env.RUNS ?? 3);
const header = ['品牌', '系列', '品號', '色號', '牌價', '單位', '備註'];

function sheetRows() {
  const rows = [header];
  for (let i = 1; i <= ROWS; i++) {
    const code = `R${String(i).padStart(5, '0')}`;
    rows.push([
      'APEX',
      '捲簾／遮光',
      code,
      `${code}-${i % 7}`,
      100 + (i % 400),
      '才',
      `第 ${i} 列`,
    ]);
  }
  return rows;
}

async function files(home) {
  const rows = sheetRows();
  const xlsx = path.join(home, '牌價.xlsx');
  const sheet = rows.map((row) => row.map((value) => ({ value })));
  await writeFile(xlsx, await writeExcelFile(sheet).toBuffer());
  const csv = path.join(home, '牌價.csv');
  await writeFile(csv, `${rows.map((row) => row.join(',')).join('\r\n')}\r\n`);
  return { xlsx, csv };
}

const dialogPath = '//*[@role="dialog"][.//h2[contains(., "匯入價目表")]]';

// A fresh program each time, so that every run starts from the same page.
async function once(file) {
  const host = await startHost();
  try {
    return await timed(host, file);
  } finally {
    await host.stop();
  }
}

async function timed(host, file) {
  const { browser } = host;
  const folder = path.join(host.home, 'shop');
  await writeSetUpFolder(folder);
  await chooseFolder(host, folder);
  await recordNotices(browser);
  await click(browser, '//nav[@aria-label="主選單"]//button[normalize-space()="下單資料庫"]');
  const input = await browser.$('input[type="file"][accept*=".xlsx"]');
  let t = performance.now();
  await input.addValue(file);
  await (await browser.$(dialogPath)).waitForDisplayed({ timeout: 300000, interval: 20 });
  const preview = performance.now() - t;
  t = performance.now();
  await click(browser, `${dialogPath}//button[normalize-space()="匯入"]`);
  await waitForNotice(browser, { kind: 'info', text: `已匯入價目表：新增 ${ROWS}、更新 0` });
  const imported = performance.now() - t;
  return { preview, imported };
}

const work = await mkdtemp(path.join(tmpdir(), 'vcm-price-bench-'));
try {
  const { xlsx, csv } = await files(work);
  console.log(`price list import benchmark: ${ROWS} rows, ${RUNS} runs; load ${machineLoad()}`);
  for (const [kind, file] of [
    ['XLSX', xlsx],
    ['CSV', csv],
  ]) {
    const runs = [];
    for (let run = 0; run < RUNS; run++) runs.push(await once(file));
    const s = (ms) => `${(ms / 1000).toFixed(1)} s`;
    console.log(
      `  ${kind}: choosing the file to the preview ${s(median(runs.map((r) => r.preview)))}, 匯入 to written ${s(median(runs.map((r) => r.imported)))} (medians; budget 10 s each)`,
    );
  }
} finally {
  await rm(work, { recursive: true, force: true });
}
