// Closing the window as the window manager would: with unsaved edits the program asks first and
// keeps them on a "no"; without any it closes at once.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import {
  caseId,
  caseRecord,
  chooseFolder,
  field,
  timeout,
  waitFor,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { startHost } from './harness.mjs';

const closeQuestion = '有尚未儲存的變更，確定要關閉視窗？';

// The program on a set-up folder with one case, open in the editor.
async function withCaseOpen(work) {
  const host = await startHost();
  try {
    const folder = path.join(host.home, '案件資料');
    await writeSetUpFolder(folder, { cases: [caseRecord()] });
    await chooseFolder(host, folder);
    await host.browser.url('app://localhost/?view=case');
    const number = await host.browser.$('.case-editor__number');
    await number.waitForDisplayed({ timeout });
    assert.equal(await number.getText(), caseId);
    assert.ok(host.running());
    await work(host);
  } finally {
    await host.stop();
  }
}

// As the close button would; the program may be gone before the script's answer comes back.
const requestClose = (browser) =>
  browser
    .execute(() => {
      window.__HOST_INTERNALS__.invoke('automation:request_close');
    })
    .catch(() => {});

async function waitForGuard(host, guarded) {
  await waitFor(
    async () => (await host.invoke('automation:close_guarded')).value === guarded,
    `the close ${guarded ? '' : 'not '}to be guarded`,
  );
}

async function waitForQuestion(browser) {
  await browser.waitUntil(
    () =>
      browser.getAlertText().then(
        () => true,
        () => false,
      ),
    {
      timeout,
      timeoutMsg: 'the close was not asked about',
    },
  );
  assert.equal(await browser.getAlertText(), closeQuestion);
}

const waitForExit = (host) => waitFor(async () => !host.running(), 'the program to end');

test('unsaved edits: the close asks, "no" keeps window and edits, "yes" ends the program', () =>
  withCaseOpen(async (host) => {
    const { browser } = host;
    const title = await field(browser, '案名');
    await title.setValue('王公館客廳與主臥');
    await waitForGuard(host, true);

    for (let attempt = 0; attempt < 2; attempt += 1) {
      await requestClose(browser);
      await waitForQuestion(browser);
      await browser.dismissAlert();
      // Still there, edits and all, and still guarded for the next time.
      assert.equal(await (await field(browser, '案名')).getValue(), '王公館客廳與主臥');
      assert.equal(await (await browser.$('.case-editor__actions button')).getText(), '儲存變更');
      assert.ok(host.running());
      assert.equal((await host.invoke('automation:close_guarded')).value, true);
    }

    await requestClose(browser);
    await waitForQuestion(browser);
    await browser.acceptAlert().catch(() => {});
    await waitForExit(host);
  }));

test('no unsaved edits: the close ends the program without asking', () =>
  withCaseOpen(async (host) => {
    const { browser } = host;
    const title = await field(browser, '案名');
    await title.setValue('王公館客廳與主臥');
    await waitForGuard(host, true);
    await browser.keys(['Control', 's']);
    await waitForGuard(host, false);
    await requestClose(browser);
    await waitForExit(host);
  }));

test('a close request while the first is still unanswered closes: a hung page traps no one', () =>
  withCaseOpen(async (host) => {
    const { browser } = host;
    await (await field(browser, '案名')).setValue('王公館客廳與主臥');
    await waitForGuard(host, true);
    // Both reach the host before the page can answer the first.
    await browser
      .execute(() => {
        const { invoke } = window.__HOST_INTERNALS__;
        invoke('automation:request_close');
        invoke('automation:request_close');
      })
      .catch(() => {});
    await waitForExit(host);
  }));
