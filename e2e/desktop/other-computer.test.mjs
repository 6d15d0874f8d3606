// Two programs on one folder, as two computers on a shared one: what the second saves shows in
// the first without a click, in the list and in an open case; an open case with unsaved edits
// gets the kept-edits bar at once instead of at its next save.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import {
  caseId,
  caseRecord,
  chooseFolder,
  click,
  customer,
  field,
  timeout,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { coreBundle } from './core-bundle.mjs';
import { startHost } from './harness.mjs';

let first;
let second;
let folder;

before(async () => {
  first = await startHost();
  second = await startHost();
  folder = path.join(first.home, '共用資料夾');
  await writeSetUpFolder(folder, {
    cases: [caseRecord(), caseRecord({ id: 'VSC-20260910-0002', title: '陳宅主臥' })],
  });
  await chooseFolder(first, folder);
  await second.pick(folder);
  await second.browser.execute(await coreBundle());
});
after(async () => {
  await first?.stop();
  await second?.stop();
});

// The second program changes one case through its own repository, as it would on a save.
const saveInSecond = (id, fields) =>
  second.browser.executeAsync(
    (root, caseNumber, changes, done) => {
      const { CaseRepository, NativeStorage } = window.vcmCore;
      const repo = new CaseRepository(new NativeStorage(root));
      repo
        .loadCase(caseNumber)
        .then((entry) => repo.saveCase({ ...entry.record, ...changes }, '', entry.record.updatedAt))
        .then(
          (entry) => done({ title: entry.record.title }),
          (error) => done({ error: String(error) }),
        );
    },
    folder,
    id,
    fields,
  );

test('a case the second program saves shows in the first one’s list without a click', async () => {
  const { browser } = first;
  const saved = await saveInSecond('VSC-20260910-0002', { title: '陳宅主臥與書房' });
  assert.equal(saved.error, undefined, saved.error);
  const row = await browser.$('//td[normalize-space()="VSC-20260910-0002"]/..');
  await row.waitUntil(
    async function () {
      return (await this.getText()).includes('陳宅主臥與書房');
    },
    { timeout, timeoutMsg: 'the list never showed the other program’s save' },
  );
});

test('an open case with unsaved edits gets the kept-edits bar as soon as the other save lands', async () => {
  const { browser } = first;
  await click(browser, `//td[normalize-space()="${caseId}"]`);
  const next = await field(browser, '下一步');
  await next.waitForDisplayed({ timeout });
  await next.setValue('週五前回報價');

  const saved = await saveInSecond(caseId, { title: `${customer.name}的新案名` });
  assert.equal(saved.error, undefined, saved.error);
  const bar = await browser.$('[role="alert"]');
  await bar.waitForDisplayed({ timeout });
  assert.match(await bar.getText(), /另一台電腦已更新這個案件，你的變更尚未儲存。/);
  await (await field(browser, '案名')).waitUntil(
    async function () {
      return (await this.getValue()) === `${customer.name}的新案名`;
    },
    { timeout, timeoutMsg: 'the editor never showed the other program’s title' },
  );
});
