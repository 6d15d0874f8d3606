// The data folder's drive drops while the program is open (the folder renamed away, as when a NAS
// or a USB drive goes): no action writes anything at the old place or starts a second data set
// there, each says the folder is missing, and the work goes on once the folder is back.
import assert from 'node:assert/strict';
import { access, rename, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { jpegBytes } from '../fixtures/images.mjs';
import {
  caseId,
  caseRecord,
  chooseFolder,
  click,
  customer,
  field,
  homeWithOpenRecorder,
  readJson,
  recordNotices,
  snapshot,
  timeout,
  waitForNotice,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { startHost } from './harness.mjs';

const caseFolder = `${caseId}_${customer.name}`;
const missing = (folder) => `找不到資料夾，請確認磁碟或網路磁碟機已連線：${folder}`;
const caseFolderMissing = `找不到案件資料夾 ${caseFolder}，尚未儲存：請確認磁碟或網路磁碟機已連線，或這個案件是否已在其他電腦刪除`;
// A notice about something not saved stays until it is closed; closed, the next one shows anew.
async function closeNotice(browser, text) {
  await click(browser, `//div[contains(@class, "notice--lasting")][text()="${text}"]/button`);
}

const exists = (file) =>
  access(file).then(
    () => true,
    () => false,
  );

// Waits until the error `text` has been shown `count` times in all: each refused action tells.
async function waitForErrorCount(browser, text, count) {
  await browser.waitUntil(
    async () => {
      const seen = await browser.execute(() => window.__seenNotices ?? []);
      return (
        seen.filter((notice) => notice.kind === 'error' && notice.text === text).length >= count
      );
    },
    { timeout, timeoutMsg: `expected "${text}" ${count} times` },
  );
}

test('with the drive gone, calendar, photo, attachment and save all refuse and write nothing; once back the edit saves', async () => {
  const prepared = await homeWithOpenRecorder();
  let host = await startHost({ home: prepared.home });
  const { home } = host;
  const nas = path.join(home, 'nas');
  const folder = path.join(nas, '案件資料');
  const away = path.join(nas, '案件資料（拔掉）');
  const photo = path.join(home, 'IMG_0001.jpg');
  const contract = path.join(home, '合約.pdf');
  await writeFile(photo, jpegBytes(64, 48));
  await writeFile(contract, '%PDF-1.4 合約');
  try {
    await writeSetUpFolder(folder, {
      cases: [
        caseRecord({
          status: 'measurement-scheduled',
          measurementStatus: 'scheduled',
          measurementDate: '2099-03-10',
        }),
      ],
    });
    await chooseFolder(host, folder);
    const { browser } = host;
    await recordNotices(browser);

    await rename(folder, away);
    const before = await snapshot(nas);

    // A calendar file for the measurement visit.
    await click(browser, '//nav[@aria-label="主選單"]//button[normalize-space()="行程"]');
    await click(browser, '//button[normalize-space()="📅 加入行事曆"]');
    await waitForErrorCount(browser, caseFolderMissing, 1);
    await closeNotice(browser, caseFolderMissing);

    // A quick measurement with a photo.
    await click(browser, '//nav[@aria-label="主選單"]//button[normalize-space()="快速丈量"]');
    const select = await browser.$('select[aria-label="丈量案件"]');
    await select.waitForDisplayed({ timeout });
    await select.selectByAttribute('value', caseId);
    await (await browser.$('input[aria-label="丈量寬度"]')).setValue('180');
    await (await browser.$('input[aria-label="丈量高度"]')).setValue('150');
    await (await browser.$('input[aria-label="選取丈量照片"]')).addValue(photo);
    await click(browser, '//button[normalize-space()="儲存並量下一扇"]');
    await waitForErrorCount(browser, caseFolderMissing, 2);
    await closeNotice(browser, caseFolderMissing);

    // An attachment, then an edit of the case saved.
    await click(
      browser,
      '//nav[@aria-label="主選單"]//button[starts-with(normalize-space(), "案件")]',
    );
    await click(browser, `//td[normalize-space()="${caseId}"]`);
    await click(browser, '//button[@role="tab"][normalize-space()="照片與附件"]');
    const attach = await browser.$('//label[contains(., "＋ 加入附件")]/input');
    await attach.waitForExist({ timeout });
    await attach.addValue(contract);
    await waitForErrorCount(browser, `無法存入「合約.pdf」：${caseFolderMissing}`, 1);

    await click(browser, '//button[@role="tab"][normalize-space()="基本資料"]');
    const title = await field(browser, '案名');
    await title.setValue('王公館客廳與主臥');
    await click(browser, 'button=儲存變更');
    await waitForNotice(browser, { kind: 'error', text: missing(folder) });

    assert.equal(await exists(folder), false, 'the missing folder was created again');
    assert.deepEqual(await snapshot(nas), before);

    // Back: the edit is still in the editor and saves where it belongs.
    await rename(away, folder);
    assert.equal(await title.getValue(), '王公館客廳與主臥');
    await click(browser, 'button=儲存變更');
    await waitForNotice(browser, { kind: 'info', text: '已儲存' });
    const saved = await readJson(path.join(folder, 'cases', caseFolder, 'case.json'));
    assert.equal(saved.title, '王公館客廳與主臥');
  } finally {
    await host.stop({ keepHome: true });
  }

  // A restart while the drive is away shows where it looked, never the setup wizard.
  await rename(folder, away);
  host = await startHost({ home });
  try {
    const { browser } = host;
    const alert = await browser.$('[role="alert"]');
    await alert.waitForDisplayed({ timeout });
    assert.equal(await alert.getText(), missing(folder));
    assert.equal(await exists(folder), false);
    await rename(away, folder);
    await click(browser, 'button=重試');
    await (await browser.$('nav[aria-label="主選單"]')).waitForDisplayed({ timeout });
  } finally {
    await host.stop();
  }
});
