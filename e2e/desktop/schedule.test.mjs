// Appointments reach the calendar program the user already has: one at a time as a file kept in
// the case's folder and handed to the default calendar application, all upcoming ones as a
// download saved where the user chose.
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import {
  caseId,
  caseRecord,
  chooseFolder,
  click,
  customer,
  homeWithOpenRecorder,
  readJson,
  timeout,
  waitFor,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { startHost } from './harness.mjs';

const appointmentCase = (id, fields) =>
  caseRecord({
    id,
    address: '台北市信義路 6 號',
    status: 'measurement-scheduled',
    measurementStatus: 'scheduled',
    ...fields,
  });

const folderName = `${caseId}_${customer.name}`;
let host;
let record;
const opened = () =>
  readFile(record, 'utf8').then(
    (text) => text.split('\n').filter(Boolean),
    () => [],
  );

before(async () => {
  const prepared = await homeWithOpenRecorder();
  record = prepared.record;
  host = await startHost({ home: prepared.home });
  await writeSetUpFolder(host.data, {
    cases: [
      appointmentCase(caseId, {
        measurementDate: '2099-03-10',
        measurementNote: '下午 2:00–4:00',
        installationDate: '2099-03-20',
      }),
      appointmentCase('VSC-20260910-0002', { title: '舊案', installationDate: '2020-01-02' }),
    ],
  });
  await chooseFolder(host, host.data);
});
after(async () => {
  await host?.stop();
});

test('one appointment from the schedule is kept in the case folder and opened by the calendar program', async () => {
  const { browser } = host;
  await click(browser, '//nav[@aria-label="主選單"]//button[normalize-space()="行程"]');
  await (await browser.$('//h2[normalize-space()="已過期未完成（1）"]')).waitForDisplayed({
    timeout,
  });
  const addButtons = await browser.$$('//button[normalize-space()="📅 加入行事曆"]');
  assert.equal(addButtons.length, 3);
  // The overdue one comes first; the first upcoming one is the measurement visit.
  await addButtons[1].click();

  const kept = path.join(host.data, 'cases', folderName, 'attachments', `${caseId}_丈量.ics`);
  await waitFor(
    async () => (await opened()).includes(kept),
    'the calendar program to get the file',
  );
  const text = await readFile(kept, 'utf8');
  assert.match(text, /DTSTART;TZID=Asia\/Taipei:20990310T140000\r\n/);
  assert.match(text, /SUMMARY:丈量｜王小姐 王公館客廳\r\n/);
  assert.match(text, /BEGIN:VTIMEZONE\r\nTZID:Asia\/Taipei\r\n/);
  // The file is not one of the case's attachments.
  const stored = await readJson(path.join(host.data, 'cases', folderName, 'case.json'));
  assert.deepEqual(stored.attachments, []);
});

test('all upcoming appointments are saved as one file where downloads go', async () => {
  const { browser } = host;
  const downloads = path.join(host.home, '下載');
  const preset = await host.invoke('automation:preset_download_folder', { path: downloads });
  assert.ok(preset.ok, preset.error);
  await click(browser, '//button[contains(., "匯出全部即將到來（2）")]');
  let saved = [];
  await waitFor(async () => {
    saved = await readdir(downloads).catch(() => []);
    return saved.some((name) => /^行程_\d{4}-\d{2}-\d{2}\.ics$/.test(name));
  }, 'the calendar file in the download folder');
  const text = await readFile(path.join(downloads, saved[0]), 'utf8');
  assert.deepEqual(text.match(/^UID:[^\r\n]*/gm), [
    `UID:${caseId}-measure@vossara-case-manager`,
    `UID:${caseId}-install@vossara-case-manager`,
  ]);
});

test('the progress tab hands its date to the calendar under the next free name', async () => {
  const { browser } = host;
  await click(browser, '//button[contains(., "王小姐｜王公館客廳")]');
  await click(browser, '//button[@role="tab"][normalize-space()="進度與下單"]');
  const measure = await browser.$('section[aria-label="丈量"]');
  await (await measure.$('button[aria-label="加入系統行事曆"]')).click();
  const second = path.join(host.data, 'cases', folderName, 'attachments', `${caseId}_丈量_2.ics`);
  await waitFor(async () => (await opened()).includes(second), 'the second calendar file');
});
