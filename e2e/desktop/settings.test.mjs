// The settings page against the real program: what is saved on the page lands in settings.json,
// and a settings.json another computer wrote while the page held unsaved edits sets them aside
// in a bar, from which they can be laid over the newer settings and saved.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import {
  chooseFolder,
  click,
  field,
  jsonText,
  readJson,
  recordNotices,
  timeout,
  waitForNotice,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { startHost } from './harness.mjs';

async function openSettings(host) {
  const folder = path.join(host.home, '案件資料');
  await writeSetUpFolder(folder);
  await chooseFolder(host, folder);
  await recordNotices(host.browser);
  await click(host.browser, '//nav[@aria-label="主選單"]//button[normalize-space()="設定"]');
  await (await field(host.browser, '公司名稱')).waitForDisplayed({ timeout });
  return folder;
}

async function waitForSaveLabel(browser, label) {
  const button = await browser.$('.settings-page__save button');
  await button.waitUntil(async () => (await button.getText()) === label, {
    timeout,
    timeoutMsg: `the save button never read ${label}`,
  });
}

test('settings saved on the page land in settings.json', async () => {
  const host = await startHost();
  try {
    const { browser } = host;
    const folder = await openSettings(host);
    await (await field(browser, '公司名稱')).setValue('沃莎窗簾');
    await (await field(browser, '案號前綴')).setValue('ws-2026');
    // Enter starts a new line in the staff list; blank lines and spaces are dropped on saving.
    const staff = await field(browser, '負責人（每行一位）', 'textarea');
    await staff.setValue(' 小林 ');
    await browser.keys(['Enter', 'Enter']);
    await staff.addValue('阿豪');
    await (await field(browser, '電話')).setValue('02-2345-6789');
    await click(browser, 'button=啟用線上簽署');
    await waitForSaveLabel(browser, '儲存設定');
    await click(browser, 'button=儲存設定');
    await waitForNotice(browser, { kind: 'info', text: '設定已儲存' });
    await waitForSaveLabel(browser, '已儲存');

    const saved = await readJson(path.join(folder, 'settings.json'));
    assert.equal(saved.companyName, '沃莎窗簾');
    assert.equal(saved.caseNumberPrefix, 'WS2026');
    assert.deepEqual(saved.assignees, ['小林', '阿豪']);
    assert.equal(saved.quoteDefaults.phone, '02-2345-6789');
    assert.equal(saved.quoteDefaults.validDays, 14);
    assert.match(saved.signing.apiKey, /^[A-Za-z0-9_-]{43}$/);
    // Only the key's start is ever shown.
    const text = await browser.execute(() => document.body.textContent);
    assert.ok(!text.includes(saved.signing.apiKey.slice(0, 7)), 'the key shows on the page');
    assert.ok(text.includes(`${saved.signing.apiKey.slice(0, 6)}…`));
  } finally {
    await host.stop();
  }
});

test('a settings.json changed on disk under unsaved edits shows the bar, and mine can be laid over', async () => {
  const host = await startHost();
  try {
    const { browser } = host;
    const folder = await openSettings(host);
    const file = path.join(folder, 'settings.json');
    const name = await field(browser, '公司名稱');
    await name.setValue('我的公司');
    await (await field(browser, '電話')).setValue('02-1111-2222');
    await waitForSaveLabel(browser, '儲存設定');

    // Another computer saves meanwhile, with a later stamp.
    const theirs = {
      ...(await readJson(file)),
      companyName: '他的公司',
      factories: ['大同工廠'],
      updatedAt: new Date(Date.now() + 3_600_000).toISOString(),
    };
    await writeFile(file, jsonText(theirs));

    await click(browser, 'button=儲存設定');
    await waitForNotice(browser, {
      kind: 'error',
      text: '設定已被其他裝置修改，請重新載入（已重新載入最新資料）',
    });
    const bar = await browser.$('[role="alert"]');
    await bar.waitForDisplayed({ timeout });
    assert.deepEqual(await bar.$$('p').map((line) => line.getText()), [
      '另一台電腦已更新設定，你的變更尚未儲存。',
      '兩邊都改過：公司名稱',
    ]);
    assert.equal(await name.getValue(), '他的公司');
    assert.deepEqual(await readJson(file), theirs);

    await click(browser, 'button=套用我的變更');
    await bar.waitForDisplayed({ reverse: true, timeout });
    assert.equal(await name.getValue(), '我的公司');
    await click(browser, 'button=儲存設定');
    await waitForNotice(browser, { kind: 'info', text: '設定已儲存' });
    await waitForSaveLabel(browser, '已儲存');
    const saved = await readJson(file);
    assert.equal(saved.companyName, '我的公司');
    assert.equal(saved.quoteDefaults.phone, '02-1111-2222');
    assert.deepEqual(saved.factories, ['大同工廠']);
    assert.ok(saved.updatedAt > theirs.updatedAt, `${saved.updatedAt} is not after theirs`);
  } finally {
    await host.stop();
  }
});
