// The case screens against the real program: a new case lands in its folder on disk, a save
// refused because another computer wrote the case keeps the edits for a second try, and Ctrl+S
// saves from the keyboard.
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import {
  caseId,
  caseRecord,
  chooseFolder,
  click,
  customer,
  field,
  jsonText,
  readJson,
  recordNotices,
  stamp,
  timeout,
  waitForNotice,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { startHost } from './harness.mjs';

const caseFile = ['cases', `${caseId}_王小姐`, 'case.json'];
const storedCase = caseRecord({ address: '大安區和平東路一段 1 號', assignedTo: '小林' });

async function waitForValue(element, expected) {
  await element.waitUntil(async () => (await element.getValue()) === expected, {
    timeout,
    timeoutMsg: `expected the value ${expected}`,
  });
}

// The address opens the editor on the first sample case; the program reopens the folder it remembers.
async function openSampleCase(browser) {
  await browser.url('app://localhost/?view=case');
  const number = await browser.$('.case-editor__number');
  await number.waitForDisplayed({ timeout });
  assert.equal(await number.getText(), caseId);
  await recordNotices(browser);
}

// A started program on a set-up folder holding the sample case, open in the editor.
async function withSampleCase(work, { customers = [customer], prepare = async () => {} } = {}) {
  const host = await startHost();
  try {
    const folder = path.join(host.home, '案件資料');
    await writeSetUpFolder(folder, { customers, cases: [storedCase] });
    await prepare(folder);
    await chooseFolder(host, folder);
    await openSampleCase(host.browser);
    await work({ browser: host.browser, folder });
  } finally {
    await host.stop();
  }
}

const saveButton = (browser) => browser.$('.case-editor__actions button');

async function waitForSaveLabel(browser, label) {
  const button = await saveButton(browser);
  await button.waitUntil(async () => (await button.getText()) === label, {
    timeout,
    timeoutMsg: `the save button never read ${label}`,
  });
  return button;
}

const localDay = (date) =>
  `${date.getFullYear()}${String(date.getMonth() + 1).padStart(2, '0')}${String(date.getDate()).padStart(2, '0')}`;

test('a case created in the program lands in its own folder, with its new customer', async () => {
  const host = await startHost();
  try {
    const { browser, home } = host;
    const folder = path.join(home, '案件資料');
    await writeSetUpFolder(folder, { customers: [customer] });
    await chooseFolder(host, folder);
    await recordNotices(browser);

    const daysAround = [localDay(new Date())];
    await click(browser, 'button=＋ 新增案件');
    const dialog = await browser.$('[role="dialog"]');
    await dialog.waitForDisplayed({ timeout });
    const customerSelect = await field(browser, '客戶', 'select');
    const chosen = await customerSelect.$('option:checked');
    assert.equal(await chosen.getText(), '＋ 新客戶');
    await (await field(browser, '客戶姓名')).setValue('陳先生');
    await (await field(browser, '電話')).setValue('0933-222-111');
    await (await field(browser, '案名')).setValue('陳宅客廳');
    await (await field(browser, '施工地址')).setValue('內湖區成功路');
    await click(browser, 'button=建立案件');

    const number = await browser.$('.case-editor__number');
    await number.waitForDisplayed({ timeout });
    daysAround.push(localDay(new Date()));
    const id = await number.getText();
    assert.ok(
      daysAround.some((day) => id === `VSC-${day}-0001`),
      `${id} is not numbered for today`,
    );
    await waitForValue(await field(browser, '案名'), '陳宅客廳');

    const { customers } = await readJson(path.join(folder, 'customers.json'));
    const added = customers.find((candidate) => candidate.name === '陳先生');
    assert.ok(added, 'customers.json has no 陳先生');
    assert.equal(added.phone, '0933-222-111');
    assert.notEqual(added.id, customer.id);
    assert.ok(customers.some((candidate) => candidate.id === customer.id));

    const text = await readFile(path.join(folder, 'cases', `${id}_陳先生`, 'case.json'), 'utf8');
    const record = JSON.parse(text);
    assert.equal(text, jsonText(record));
    assert.equal(record.id, id);
    assert.equal(record.customerId, added.id);
    assert.equal(record.title, '陳宅客廳');
    assert.equal(record.address, '內湖區成功路');
    assert.equal(record.status, 'new');
    assert.equal(record.schemaVersion, 1);
    const seen = await browser.execute(() => window.__seenNotices);
    assert.deepEqual(
      seen.filter((notice) => notice.kind === 'error'),
      [],
    );
  } finally {
    await host.stop();
  }
});

test('a save refused after another computer wrote the case keeps my edits to apply and save', () =>
  withSampleCase(async ({ browser, folder }) => {
    const title = await field(browser, '案名');
    await title.setValue('王公館客廳與主臥');
    await (await field(browser, '下一步')).setValue('週五前回報價');
    await waitForSaveLabel(browser, '儲存變更');

    // Another computer saves meanwhile: a later stamp, its own title and a new person in charge.
    const theirs = {
      ...storedCase,
      title: '王公館客廳（追加窗簾盒）',
      assignedTo: '阿豪',
      updatedAt: '2026-09-11T08:30:00.000Z',
    };
    await writeFile(path.join(folder, ...caseFile), jsonText(theirs));

    await click(browser, 'button=儲存變更');
    await waitForNotice(browser, {
      kind: 'error',
      text: `案件 ${caseId} 已被其他裝置修改，請重新載入後再存（已重新載入最新資料）`,
    });
    const bar = await browser.$('[role="alert"]');
    await bar.waitForDisplayed({ timeout });
    assert.deepEqual(await bar.$$('p').map((line) => line.getText()), [
      '另一台電腦已更新這個案件，你的變更尚未儲存。',
      '兩邊都改過：案名',
    ]);
    await waitForValue(title, theirs.title);
    assert.equal(await (await field(browser, '下一步')).getValue(), '');
    // The refused save wrote nothing.
    assert.deepEqual(await readJson(path.join(folder, ...caseFile)), theirs);

    await click(browser, 'button=套用我的變更');
    await waitForValue(title, '王公館客廳與主臥');
    await bar.waitForDisplayed({ reverse: true, timeout });
    assert.equal(await (await field(browser, '負責人')).getValue(), '阿豪');
    assert.equal(await (await field(browser, '下一步')).getValue(), '週五前回報價');

    await click(browser, 'button=儲存變更');
    await waitForNotice(browser, { kind: 'info', text: '已儲存' });
    await waitForSaveLabel(browser, '已儲存');
    const saved = await readJson(path.join(folder, ...caseFile));
    assert.equal(saved.title, '王公館客廳與主臥');
    assert.equal(saved.nextAction, '週五前回報價');
    assert.equal(saved.assignedTo, '阿豪');
    assert.ok(saved.updatedAt > theirs.updatedAt, `${saved.updatedAt} is not after theirs`);
  }));

test('Ctrl+S in a field saves the case to disk', () =>
  withSampleCase(async ({ browser, folder }) => {
    const next = await field(browser, '下一步');
    await next.setValue('約週六丈量');
    await waitForSaveLabel(browser, '儲存變更');
    assert.ok(await next.isFocused());
    await browser.keys(['Control', 's']);

    await waitForNotice(browser, { kind: 'info', text: '已儲存' });
    await waitForSaveLabel(browser, '已儲存');
    const saved = await readJson(path.join(folder, ...caseFile));
    assert.ok(saved.updatedAt > stamp, `${saved.updatedAt} did not move forward`);
    assert.equal(saved.nextAction, '約週六丈量');
    assert.equal(saved.title, storedCase.title);
    // The key did not also type an "s" into the field.
    assert.equal(await next.getValue(), '約週六丈量');
  }));

test('a case moved to another customer in the editor takes its folder, photo and all, on disk', () => {
  const lee = { ...customer, id: 'c-lee', name: '李先生', phone: '0922-000-111' };
  const photo = Buffer.from([0xff, 0xd8, 0xff, 0xd9]);
  return withSampleCase(
    async ({ browser, folder }) => {
      await click(browser, 'button=更換客戶…');
      const dialog = await browser.$('[role="dialog"]');
      await dialog.waitForDisplayed({ timeout });
      await click(
        browser,
        '//button[@role="option"][.//span[starts-with(normalize-space(), "李先生")]]',
      );
      await click(browser, 'button=改為這位客戶');
      await dialog.waitForDisplayed({ reverse: true, timeout });
      await click(browser, 'button=儲存變更');
      await waitForNotice(browser, { kind: 'info', text: '已儲存' });
      await waitForSaveLabel(browser, '已儲存');

      assert.deepEqual(await readdir(path.join(folder, 'cases')), [`${caseId}_李先生`]);
      const moved = path.join(folder, 'cases', `${caseId}_李先生`);
      const saved = await readJson(path.join(moved, 'case.json'));
      assert.equal(saved.customerId, lee.id);
      assert.equal(saved.title, storedCase.title);
      assert.deepEqual(await readFile(path.join(moved, 'photos', '客廳.jpg')), photo);
      const heading = await browser.$('.case-editor__heading');
      assert.equal(await heading.getText(), `李先生｜${storedCase.title}`);
    },
    {
      customers: [customer, lee],
      prepare: async (folder) => {
        const photos = path.join(folder, ...caseFile.slice(0, -1), 'photos');
        await mkdir(photos, { recursive: true });
        await writeFile(path.join(photos, '客廳.jpg'), photo);
      },
    },
  );
});
