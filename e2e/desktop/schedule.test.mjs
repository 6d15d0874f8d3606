// Appointments reach the calendar program the user already has: one at a time as a file kept in
// the case's folder and handed to the default calendar application, all upcoming ones as a
// download saved where the user chose.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readdir, readFile, symlink } from 'node:fs/promises';
import { tmpdir } from 'node:os';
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
  recordNotices,
  timeout,
  waitFor,
  waitForNotice,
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
  await recordNotices(host.browser);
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
  // Told once the host says the file was written.
  await waitForNotice(browser, { kind: 'info', text: '已匯出 2 筆行程' });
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

test('the progress tab hands its date to the calendar again, replacing the earlier file', async () => {
  const { browser } = host;
  await click(browser, '//button[contains(., "王小姐｜王公館客廳")]');
  await click(browser, '//button[@role="tab"][normalize-space()="進度與下單"]');
  const measure = await browser.$('section[aria-label="丈量"]');
  await (await measure.$('button[aria-label="加入系統行事曆"]')).click();
  const kept = path.join(host.data, 'cases', folderName, 'attachments', `${caseId}_丈量.ics`);
  await waitFor(
    async () => (await opened()).filter((line) => line === kept).length === 2,
    'the same calendar file opened a second time',
  );
  const attachments = path.join(host.data, 'cases', folderName, 'attachments');
  assert.deepEqual(
    (await readdir(attachments)).filter((name) => name.endsWith('.ics')),
    [`${caseId}_丈量.ics`],
  );
  const stored = await readJson(path.join(host.data, 'cases', folderName, 'case.json'));
  assert.deepEqual(stored.attachments, []);
});

// The system's data folders as they are, but without a single application: no program at all
// can take a calendar file (nor, as its parent type, a text file).
async function dataDirsWithoutApplications() {
  const dirs = await mkdtemp(path.join(tmpdir(), 'vcm-data-dirs-'));
  for (const kept of ['mime', 'glib-2.0', 'icons', 'themes']) {
    await symlink(path.join('/usr/share', kept), path.join(dirs, kept)).catch(() => {});
  }
  await mkdir(path.join(dirs, 'applications'));
  return dirs;
}

test('with no calendar program the user is told, in Chinese, where the file was kept', async () => {
  const prepared = await homeWithOpenRecorder([]);
  const bare = await startHost({
    home: prepared.home,
    env: {
      XDG_DATA_DIRS: await dataDirsWithoutApplications(),
      // The web process's sandbox does not follow the links above.
      GSETTINGS_SCHEMA_DIR: '/usr/share/glib-2.0/schemas',
    },
  });
  try {
    await writeSetUpFolder(bare.data, {
      cases: [appointmentCase(caseId, { installationDate: '2099-03-20' })],
    });
    await chooseFolder(bare, bare.data);
    await recordNotices(bare.browser);
    await click(bare.browser, '//nav[@aria-label="主選單"]//button[normalize-space()="行程"]');
    await click(bare.browser, '//button[normalize-space()="📅 加入行事曆"]');

    const kept = path.join(bare.data, 'cases', folderName, 'attachments', `${caseId}_安裝.ics`);
    let told = [];
    await bare.browser.waitUntil(
      async () => {
        told = await bare.browser.execute(() =>
          (window.__seenNotices ?? []).filter((notice) => notice.kind === 'error'),
        );
        return told.length > 0;
      },
      { timeout, timeoutMsg: 'no error notice' },
    );
    assert.equal(told.length, 1);
    assert.ok(
      told[0].text.startsWith(
        `行事曆檔已存到 ${kept}，但無法自動開啟。這台電腦沒有可以開啟這種檔案的程式`,
      ),
      told[0].text,
    );
    assert.match(await readFile(kept, 'utf8'), /^BEGIN:VCALENDAR\r\n/);
    // Nothing was handed to any program.
    assert.equal(await readFile(prepared.record, 'utf8').catch(() => ''), '');
  } finally {
    await bare.stop();
  }
});
