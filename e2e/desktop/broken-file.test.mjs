// One file in the shared folder that is not valid JSON (half synced, edited by hand) never locks
// the shop out: a broken case is set aside and named while the others work; a broken settings.json
// keeps the folder closed on a screen that names it, never the setup wizard. Neither is written.
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import {
  caseRecord,
  chooseFolder,
  click,
  customer,
  field,
  readJson,
  recordNotices,
  timeout,
  waitForNotice,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { startHost } from './harness.mjs';

const number = (n) => `VSC-20260910-${String(n).padStart(4, '0')}`;
const caseFile = (folder, n) =>
  path.join(folder, 'cases', `${number(n)}_${customer.name}`, 'case.json');

test('a broken case.json among ten: nine open and save, the broken one is shown and untouched, a restart opens the folder', async () => {
  let host = await startHost();
  const { home } = host;
  const folder = path.join(home, '案件資料');
  const cases = Array.from({ length: 10 }, (_, i) =>
    caseRecord({ id: number(i + 1), title: `案件 ${i + 1}` }),
  );
  await writeSetUpFolder(folder, { cases });
  const broken = '{"schemaVersion": 1, "id": "VSC-2026';
  await writeFile(caseFile(folder, 4), broken);
  try {
    await chooseFolder(host, folder);
    const { browser } = host;
    await recordNotices(browser);
    const row = await browser.$('//ul[@aria-label="無法讀取的案件"]/li');
    await row.waitForDisplayed({ timeout });
    const text = await row.getText();
    assert.match(text, /無法讀取/);
    assert.match(text, new RegExp(`cases/${number(4)}_${customer.name}/case\\.json`));
    assert.match(text, /不是合法的 JSON，可能是同步到一半或被手動改壞/);
    assert.ok(await (await browser.$('button=案件 (9)')).isExisting());

    await click(browser, `//td[normalize-space()="${number(7)}"]`);
    const title = await field(browser, '案名');
    await title.waitForDisplayed({ timeout });
    await title.setValue('案件 7（改）');
    await click(browser, 'button=儲存變更');
    await waitForNotice(browser, { kind: 'info', text: '已儲存' });
    assert.equal((await readJson(caseFile(folder, 7))).title, '案件 7（改）');
    const errors = await browser.execute(() =>
      window.__seenNotices.filter((notice) => notice.kind === 'error'),
    );
    assert.deepEqual(errors, []);
  } finally {
    await host.stop({ keepHome: true });
  }
  assert.equal(await readFile(caseFile(folder, 4), 'utf8'), broken);

  host = await startHost({ home });
  try {
    await (await host.browser.$('nav[aria-label="主選單"]')).waitForDisplayed({ timeout });
    assert.ok(await (await host.browser.$('button=案件 (9)')).isExisting());
    assert.equal(await readFile(caseFile(folder, 4), 'utf8'), broken);
  } finally {
    await host.stop();
  }
});

test('a broken settings.json keeps the folder closed on a screen that names it, and 重試 opens it once mended', async () => {
  let host = await startHost();
  const { home } = host;
  const folder = path.join(home, '案件資料');
  await writeSetUpFolder(folder, { cases: [caseRecord()] });
  const settings = path.join(folder, 'settings.json');
  const good = await readFile(settings, 'utf8');
  try {
    await chooseFolder(host, folder);
  } finally {
    await host.stop({ keepHome: true });
  }
  await writeFile(settings, good.slice(0, 40));

  host = await startHost({ home });
  try {
    const { browser } = host;
    const alert = await browser.$('[role="alert"]');
    await alert.waitForDisplayed({ timeout });
    assert.match(await alert.getText(), /無法讀取資料夾中的 settings\.json/);
    assert.ok(await (await browser.$('button=開啟資料夾位置')).isExisting());
    assert.equal(await (await browser.$('button=選擇資料夾…')).isExisting(), false);
    assert.equal(await (await field(browser, '公司名稱')).isExisting(), false);
    assert.equal(await readFile(settings, 'utf8'), good.slice(0, 40));

    await writeFile(settings, good);
    await click(browser, 'button=重試');
    await (await browser.$('nav[aria-label="主選單"]')).waitForDisplayed({ timeout });
    assert.equal(await readFile(settings, 'utf8'), good);
  } finally {
    await host.stop();
  }
});
