// A data folder that is not there (a network drive not mounted, a folder renamed away) is not
// taken for an empty one: the program says where it looked, writes nothing, and opens the folder
// once it is back.
import assert from 'node:assert/strict';
import { access, mkdir, readdir, rename, rm } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import {
  caseId,
  chooseFolder,
  click,
  customer,
  field,
  recordNotices,
  snapshot,
  stamp,
  timeout,
  waitForNotice,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { startHost } from './harness.mjs';

const missing = (folder) => `找不到資料夾，請確認磁碟或網路磁碟機已連線：${folder}`;
const gone = (file) =>
  access(file).then(
    () => false,
    () => true,
  );

const storedCase = {
  schemaVersion: 1,
  id: caseId,
  customerId: customer.id,
  title: '王公館客廳',
  status: 'new',
  windows: [],
  windowOrderItems: [],
  attachments: [],
  createdAt: stamp,
  updatedAt: stamp,
};

test('a remembered folder renamed away shows the missing-folder screen, writes nothing, and 重試 opens it once back', async () => {
  let host = await startHost();
  const { home } = host;
  const nas = path.join(home, 'nas');
  const folder = path.join(nas, '案件資料');
  const away = path.join(nas, '案件資料（搬走）');
  try {
    await writeSetUpFolder(folder, { cases: [storedCase] });
    await chooseFolder(host, folder);
  } finally {
    await host.stop({ keepHome: true });
  }

  await rename(folder, away);
  const before = await snapshot(nas);
  host = await startHost({ home });
  try {
    const { browser } = host;
    const alert = await browser.$('[role="alert"]');
    await alert.waitForDisplayed({ timeout });
    assert.equal(await alert.getText(), missing(folder));
    assert.equal(await (await browser.$('button=選擇資料夾…')).isExisting(), false);

    await recordNotices(browser);
    await click(browser, 'button=重試');
    await waitForNotice(browser, { kind: 'error', text: missing(folder) });
    assert.ok(await gone(folder), 'the missing folder was created');
    assert.deepEqual(await snapshot(nas), before);

    await rename(away, folder);
    await click(browser, 'button=重試');
    await (await browser.$('nav[aria-label="主選單"]')).waitForDisplayed({ timeout });
    assert.ok(await (await browser.$('button=案件 (1)')).isExisting());
    // Opening it wrote nothing either.
    const back = Object.fromEntries(
      Object.entries(before).map(([name, value]) => [
        name.replace('案件資料（搬走）', '案件資料'),
        value,
      ]),
    );
    assert.deepEqual(await snapshot(nas), back);
  } finally {
    await host.stop();
  }
});

test('setting up refuses a chosen folder that vanished meanwhile, and does not create it', async () => {
  const host = await startHost();
  try {
    const { browser, home } = host;
    const folder = path.join(home, '新資料夾');
    await mkdir(folder);
    await chooseFolder(host, folder, { opens: false });
    const company = await field(browser, '公司名稱');
    await company.waitForDisplayed({ timeout });
    await rm(folder, { recursive: true });

    await company.setValue('沃莎設計');
    for (let step = 1; step <= 4; step++) await click(browser, 'button=下一步');
    await recordNotices(browser);
    await click(browser, 'button=建立並開始使用');
    await waitForNotice(browser, { kind: 'error', text: missing(folder) });
    assert.ok(await gone(folder), 'setting up created the folder');
    assert.deepEqual((await readdir(home)).includes('新資料夾'), false);
    // Still on the wizard's last step, to try again.
    assert.equal(await (await field(browser, '公司名稱')).isExisting(), false);
    assert.ok(await (await browser.$('button=建立並開始使用')).isEnabled());
  } finally {
    await host.stop();
  }
});
