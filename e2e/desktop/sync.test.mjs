// The program on a data folder kept in step with another computer's by Syncthing: two real
// Syncthing instances on loopback, the program on side A, and side B written through the page's
// own repository over the real host. A case saved on one side shows on the other; when both
// change it while the link is down, Syncthing keeps one version as case.json and the other as a
// conflict copy, which the program shows and lets the user take fields from. Nothing is lost.
import assert from 'node:assert/strict';
import { mkdtemp, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import {
  caseId,
  chooseFolder,
  click,
  customer,
  field,
  readJson,
  recordNotices,
  timeout,
  waitForNotice,
} from './app-helpers.mjs';
import { coreBundle } from './core-bundle.mjs';
import { startHost } from './harness.mjs';
import { startPair } from './syncthing.mjs';

const caseFolder = `${caseId}_${customer.name}`;

// Side B's steps, run in the page with the program's own repository over the host.
const sideSteps = `
window.vcmSide = {
  async setUp(root, customer, id) {
    const c = window.vcmCore;
    const repo = new c.CaseRepository(new c.NativeStorage(root));
    await repo.initialize('沃莎設計');
    const saved = await repo.upsertCustomer(customer);
    const record = c.newCaseRecord({ id, customerId: saved.id, title: '王公館客廳', address: '大安區和平東路' });
    return (await repo.saveCase(record, saved.name, null)).folder;
  },
  async change(root, id, fields) {
    const c = window.vcmCore;
    const repo = new c.CaseRepository(new c.NativeStorage(root));
    const entry = await repo.loadCase(id);
    return (await repo.saveCase({ ...entry.record, ...fields }, '', entry.record.updatedAt)).record;
  },
};`;

let code;
let base;
let pair;
let host;

before(async () => {
  code = `${await coreBundle()}\n${sideSteps}`;
  base = await mkdtemp(path.join(tmpdir(), 'vcm-sync-'));
  try {
    pair = await startPair(base);
  } catch (error) {
    throw new Error(
      `Syncthing could not be started (is the syncthing package installed? scripts/setup-deps installs it): ${error.message}`,
    );
  }
  host = await startHost();
  // Side B's steps run in the same program, on the other synced folder.
  await host.pick(pair.b.folder);
});

after(async () => {
  await host?.stop();
  await pair?.stop();
  if (base) await rm(base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

async function onSideB(step, ...args) {
  await host.browser.execute(code);
  const result = await host.browser.executeAsync(
    (name, values, done) => {
      window.vcmSide[name](...values).then(
        (value) => done({ value }),
        (error) => done({ failure: `${error.name}: ${error.message}` }),
      );
    },
    step,
    args,
  );
  assert.equal(result.failure, undefined, result.failure);
  return result.value;
}

const caseFile = (side) => path.join(side.folder, 'cases', caseFolder, 'case.json');
const conflictCopies = async (side) =>
  (await readdir(path.join(side.folder, 'cases', caseFolder))).filter((name) =>
    name.startsWith('case.sync-conflict-'),
  );

async function waitForSaveLabel(browser, label) {
  const button = await browser.$('.case-editor__actions button');
  await button.waitUntil(async () => (await button.getText()) === label, {
    timeout,
    timeoutMsg: `the save button never read ${label}`,
  });
}

async function saveInEditor(browser) {
  await click(browser, 'button=儲存變更');
  await waitForSaveLabel(browser, '已儲存');
}

async function openCase(browser) {
  await click(browser, `//td[normalize-space()="${caseId}"]`);
  await (await browser.$('.case-editor__number')).waitForDisplayed({ timeout });
}

test('a case travels between two synced folders, and a conflict copy is shown and merged with nothing lost', async () => {
  const { a, b } = pair;
  const { browser } = host;

  // Saved on B, seen by the program on A.
  await onSideB('setUp', b.folder, customer, caseId);
  await pair.sync(
    'the new case to reach A',
    async () => (await readJson(caseFile(a))).id === caseId,
  );
  await chooseFolder(host, a.folder);
  await openCase(browser);
  assert.equal(await (await field(browser, '案名')).getValue(), '王公館客廳');

  // Saved by the program on A, seen on B.
  await (await field(browser, '下一步')).setValue('約週六丈量');
  await saveInEditor(browser);
  await pair.sync(
    "A's save to reach B",
    async () => (await readJson(caseFile(b))).nextAction === '約週六丈量',
  );

  // Both sides change the case while the link is down; B saves last.
  await pair.setLinked(false);
  await (await field(browser, '案名')).setValue('王公館客廳與主臥');
  await saveInEditor(browser);
  await a.scan();
  const theirs = await onSideB('change', b.folder, caseId, {
    assignedTo: '阿豪',
    address: '大安區和平東路一段 1 號',
  });
  await b.scan();
  await pair.setLinked(true);
  await pair.sync(
    'a conflict copy on both sides',
    async () => (await conflictCopies(a)).length > 0 && (await conflictCopies(b)).length > 0,
  );

  const [copyName] = await conflictCopies(a);
  const stored = await readJson(caseFile(a));
  const copy = await readJson(path.join(a.folder, 'cases', caseFolder, copyName));
  assert.deepEqual(await readJson(caseFile(b)), stored);
  // Every field each side saved is in case.json or in the copy.
  const sides = [stored, copy];
  assert.ok(
    sides.some((version) => version.title === '王公館客廳與主臥'),
    "A's title is lost",
  );
  assert.ok(
    sides.some((version) => version.assignedTo === '阿豪'),
    "B's person in charge is lost",
  );
  assert.ok(
    sides.some((version) => version.address === theirs.address),
    "B's address is lost",
  );
  const bWon = stored.assignedTo === '阿豪';
  const device = /-([A-Z2-7]{7})\.json$/.exec(copyName)?.[1];
  const [, date, time] = /sync-conflict-(\d{8})-(\d{6})/.exec(copyName);

  // The program shows it: marked in the list, and a bar in the editor.
  await browser.url('app://localhost/');
  const row = await browser.$(`//tr[td[normalize-space()="${caseId}"]]`);
  await row.waitForDisplayed({ timeout });
  assert.match(await row.getText(), /有衝突副本/);
  await openCase(browser);
  await recordNotices(browser);
  const bar = await browser.$(`section[aria-label="衝突副本 ${copyName}"]`);
  await bar.waitForDisplayed({ timeout });
  const shownTime = `${date.slice(0, 4)}/${date.slice(4, 6)}/${date.slice(6)} ${time.slice(0, 2)}:${time.slice(2, 4)}:${time.slice(4)}`;
  assert.match(
    await bar.getText(),
    new RegExp(`（${shownTime}，較新的修改來自 Syncthing 裝置 ${device}）`),
  );

  // Compare and take from the copy what only it holds: the side that lost.
  await click(browser, 'button=比較並套用');
  const dialog = await browser.$('[role="dialog"]');
  await dialog.waitForDisplayed({ timeout });
  const take = bWon ? ['案名'] : ['負責人', '施工地址'];
  for (const label of take) await click(browser, `[aria-label="用副本的${label}"]`);
  await click(browser, 'button=套用勾選的欄位');
  await dialog.waitForDisplayed({ reverse: true, timeout });
  await saveInEditor(browser);
  await waitForNotice(browser, { kind: 'info', text: '已儲存' });

  const merged = await readJson(caseFile(a));
  assert.equal(merged.title, '王公館客廳與主臥');
  assert.equal(merged.assignedTo, '阿豪');
  assert.equal(merged.address, theirs.address);
  assert.equal(merged.nextAction, '約週六丈量');
  await pair.sync(
    'the merged case to reach B',
    async () => (await readJson(caseFile(b))).updatedAt === merged.updatedAt,
  );
  assert.deepEqual(await readJson(caseFile(b)), merged);

  // Removing the copy, once the user confirms, removes it on both sides and keeps case.json.
  await browser.execute(() => {
    window.confirm = () => true;
  });
  await click(browser, 'button=刪除衝突副本');
  await waitForNotice(browser, { kind: 'info', text: '衝突副本已刪除' });
  await bar.waitForDisplayed({ reverse: true, timeout });
  await pair.sync('the removal to reach B', async () => (await conflictCopies(b)).length === 0);
  assert.deepEqual(await conflictCopies(a), []);
  assert.deepEqual(await readJson(caseFile(b)), merged);
});
