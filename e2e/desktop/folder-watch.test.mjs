// Saves another computer makes in the shared data folder reach the page without a click: the
// program watches the folder and tells the page with a 'vossara:folder-changed' event.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdir, rename, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startHost } from './harness.mjs';

// Polling reads the folder every 3 s; this leaves room for a slow machine.
const timeout = 20000;

const caseText = (title) => `${JSON.stringify({ schemaVersion: 1, title }, null, 2)}\n`;
const hex = (bytes) => randomBytes(bytes).toString('hex');

// As every copy of the program saves: a hidden temporary file renamed over the target.
async function saveAsAnotherComputer(file, text) {
  await mkdir(path.dirname(file), { recursive: true });
  const temporary = path.join(path.dirname(file), `.vcm-${hex(8)}.tmp`);
  await writeFile(temporary, text);
  await rename(temporary, file);
}

// A folder made elsewhere and moved in whole, as a sync engine delivers a new case folder.
async function moveIn(home, target, files) {
  const staged = path.join(home, `staged-${hex(4)}`);
  for (const [name, text] of Object.entries(files)) {
    await mkdir(path.dirname(path.join(staged, name)), { recursive: true });
    await writeFile(path.join(staged, name), text);
  }
  await mkdir(path.dirname(target), { recursive: true });
  await rename(staged, target);
}

async function countReports(browser) {
  await browser.execute(() => {
    window.__folderReports = 0;
    window.addEventListener('vossara:folder-changed', () => {
      window.__folderReports += 1;
    });
  });
}

const reports = (host) => host.browser.execute(() => window.__folderReports);

// Each change made here is one step on disk (a rename), so it is reported exactly once.
async function expectReports(host, count, what) {
  await host.browser.waitUntil(async () => (await reports(host)) >= count, {
    timeout,
    timeoutMsg: `not reported: ${what}`,
  });
  assert.equal(await reports(host), count, what);
}

async function watch(host, root) {
  assert.deepEqual(await host.invoke('plugin:folder|watch', { root }), { ok: true, value: null });
}

// What another computer does to the folder, each change seen by the page. A change to a case
// folder always follows a report about something else: right after it starts monitoring folders
// the program reads the folder once more, which could otherwise stand in for their monitors.
async function reportsOtherComputersChanges(host) {
  const root = host.data;
  await saveAsAnotherComputer(path.join(root, 'cases/0001_王/case.json'), caseText('王公館'));
  await watch(host, root);
  const start = await reports(host);

  await saveAsAnotherComputer(path.join(root, 'settings.json'), '{"shop":"窗簾行"}\n');
  await expectReports(host, start + 1, 'settings.json replaced');
  await saveAsAnotherComputer(path.join(root, 'cases/0001_王/case.json'), caseText('王公館客廳'));
  await expectReports(host, start + 2, 'case.json replaced');

  await moveIn(host.home, path.join(root, 'cases/0002_李'), { 'case.json': caseText('李宅') });
  await expectReports(host, start + 3, 'a new case folder');

  const away = `${root}-away`;
  await rename(root, away);
  await expectReports(host, start + 4, 'the data folder renamed away');
  await rename(away, root);
  await expectReports(host, start + 5, 'the data folder back');

  await saveAsAnotherComputer(path.join(root, 'customers.json'), '[]\n');
  await expectReports(host, start + 6, 'customers.json replaced once the folder was back');
  await saveAsAnotherComputer(path.join(root, 'cases/0001_王/case.json'), caseText('王公館主臥'));
  await expectReports(host, start + 7, 'case.json replaced once the folder was back');
  await watch(host, null);
}

describe('folder watch', () => {
  let host;
  let polled; // forced to read the folder every few seconds, as on a network share
  before(async () => {
    host = await startHost();
    polled = await startHost({ env: { VOSSARA_FOLDER_WATCH: 'poll' } });
    await countReports(host.browser);
    await countReports(polled.browser);
  });
  after(async () => {
    await host?.stop();
    await polled?.stop();
  });

  test('refuses a relative folder and takes one that is not there', async () => {
    assert.deepEqual(await host.invoke('plugin:folder|watch', { root: 'data' }), {
      ok: false,
      error: 'root must be absolute',
      errorType: 'string',
    });
    assert.deepEqual(await host.invoke('plugin:folder|watch', { root: '/etc' }), {
      ok: false,
      error: 'folder not opened by the user',
      errorType: 'string',
    });
    const notMounted = path.join(host.home, 'not-mounted');
    await host.pick(notMounted);
    await watch(host, notMounted);
    await watch(host, null);
  });

  test('reports a replaced case.json, a new case folder, and the folder renamed away and back', async () => {
    await reportsOtherComputersChanges(host);
  });

  test('reports the same when the folder is read every few seconds', async () => {
    await reportsOtherComputersChanges(polled);
  });

  test('reports nothing once stopped, and a folder that appears later once watched', async () => {
    const root = host.data;
    await watch(host, root);
    await watch(host, null);
    // The polled program watches the same folder, as another computer would. By its second
    // report the stopped watch would long since have reported the first change.
    await polled.pick(root);
    await watch(polled, root);
    const stopped = await reports(host);
    const witnessed = await reports(polled);
    await saveAsAnotherComputer(path.join(root, 'cases/0001_王/case.json'), caseText('王公館書房'));
    await expectReports(polled, witnessed + 1, 'case.json replaced, seen by the other program');
    await moveIn(host.home, path.join(root, 'cases/0003_陳'), { 'case.json': caseText('陳宅') });
    await expectReports(polled, witnessed + 2, 'a new case folder, seen by the other program');
    assert.equal(await reports(host), stopped, 'reported after the watch stopped');
    await watch(polled, null);

    // A drive that is not mounted yet: its folder arriving is the first change.
    const nas = path.join(host.home, 'nas', '案件資料');
    await mkdir(path.dirname(nas));
    await host.pick(nas);
    await watch(host, nas);
    await moveIn(host.home, nas, {
      'settings.json': '{}\n',
      'cases/0001_林/case.json': caseText('林宅'),
    });
    await expectReports(host, stopped + 1, 'the folder arriving');
    await saveAsAnotherComputer(path.join(nas, 'settings.json'), '{"shop":"林記"}\n');
    await expectReports(host, stopped + 2, 'settings.json replaced in the arrived folder');
    await saveAsAnotherComputer(path.join(nas, 'cases/0001_林/case.json'), caseText('林宅餐廳'));
    await expectReports(host, stopped + 3, 'case.json replaced in the arrived folder');
  });
});
