// A shared folder is written by others too: whatever its documents, names and links say, the
// real program opens, writes and removes nothing outside it, and only its own page reaches the
// bridge.
import assert from 'node:assert/strict';
import { chmod, copyFile, mkdir, readdir, readFile, symlink, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  caseId,
  caseRecord,
  chooseFolder,
  click,
  customer,
  homeWithOpenRecorder,
  recordNotices,
  stamp,
  timeout,
  waitFor,
  waitForNotice,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { startHost } from './harness.mjs';

const folderName = `${caseId}_${customer.name}`;
const attachment = (relativePath, fileName = path.basename(relativePath)) => ({
  id: `a-${fileName}`,
  relativePath,
  fileName,
  mimeType: 'application/octet-stream',
  size: 10,
  note: '',
  createdAt: stamp,
});

// Each stored attachment, and what pressing 開啟 on it must say.
const hostile = [
  ['../../../etc/hostname', '檔案的位置不正確，無法開啟：../../../etc/hostname'],
  ['/etc/hostname', '檔案的位置不正確，無法開啟：/etc/hostname'],
  [
    'attachments/捷徑.desktop',
    '基於安全，不直接開啟這類檔案：它是程式捷徑（open refused: desktop entry）',
  ],
  ['attachments/工具', '基於安全，不直接開啟這類檔案：它是執行檔（open refused: program）'],
  ['attachments/安裝.sh', '基於安全，不直接開啟這類檔案：它是指令碼（open refused: script）'],
  ['attachments/說明.html', '基於安全，不直接開啟這類檔案：它是網頁檔（open refused: web page）'],
  [
    'attachments/別處.pdf',
    '這個檔案不在資料夾裡，已拒絕開啟（open refused: outside the data folder）',
  ],
];
const opened = [
  'text/calendar',
  'application/pdf',
  'text/plain',
  'text/html',
  'application/x-desktop',
].concat([
  'application/x-executable',
  'application/x-sharedlib',
  'application/x-pie-executable',
  'application/x-shellscript',
]);

describe('a crafted shared folder', () => {
  let host;
  let record;
  let outside;
  before(async () => {
    const prepared = await homeWithOpenRecorder(opened);
    record = prepared.record;
    host = await startHost({ home: prepared.home });
    outside = path.join(host.home, 'elsewhere');
    await mkdir(outside, { recursive: true });
    await writeFile(path.join(outside, 'secret.pdf'), '%PDF-1.4 secret\n');

    const files = path.join(host.data, 'cases', folderName, 'attachments');
    await writeSetUpFolder(host.data, {
      cases: [
        caseRecord({
          attachments: [
            ...hostile.map(([stored]) => attachment(stored)),
            attachment('attachments/報價.pdf'),
          ],
        }),
      ],
    });
    await mkdir(files, { recursive: true });
    await writeFile(
      path.join(files, '捷徑.desktop'),
      '[Desktop Entry]\nType=Application\nName=x\nExec=touch /tmp/owned\n',
    );
    await copyFile('/bin/true', path.join(files, '工具'));
    await chmod(path.join(files, '工具'), 0o755);
    await writeFile(path.join(files, '安裝.sh'), '#!/bin/sh\ntouch /tmp/owned\n');
    await writeFile(path.join(files, '說明.html'), '<!doctype html><script>alert(1)</script>\n');
    await symlink(path.join(outside, 'secret.pdf'), path.join(files, '別處.pdf'));
    await writeFile(path.join(files, '報價.pdf'), '%PDF-1.4 quote\n');
  });
  after(async () => {
    await host?.stop();
  });

  test('開啟 on a hostile attachment opens nothing and says why; a real one opens', async () => {
    const { browser } = host;
    await chooseFolder(host, host.data);
    await click(browser, `//td[normalize-space()="${caseId}"]`);
    await click(browser, '//button[@role="tab" and normalize-space()="照片與附件"]');
    await recordNotices(browser);
    const openButton = (stored) =>
      `//li[.//code[normalize-space()="${stored}"]]//button[normalize-space()="開啟"]`;
    for (const [stored, said] of hostile) {
      await click(browser, openButton(stored));
      await waitForNotice(browser, { kind: 'error', text: said });
    }
    // The one real document goes to its application: the recorder works, so its silence above
    // means nothing was handed over.
    await click(browser, openButton('attachments/報價.pdf'));
    const quote = path.join(host.data, 'cases', folderName, 'attachments/報價.pdf');
    await waitFor(
      async () => (await readFile(record, 'utf8').catch(() => '')).includes('報價.pdf'),
      'the quote to be opened',
    );
    assert.deepEqual((await readFile(record, 'utf8')).trim().split('\n'), [quote]);
  });

  test('deleting through a link out of the folder deletes nothing outside', async () => {
    await symlink(outside, path.join(host.data, 'cases', folderName, 'photos'));
    for (const [cmd, args] of [
      ['fs_remove', { path: `cases/${folderName}/photos/secret.pdf` }],
      ['fs_write_text', { path: `cases/${folderName}/photos/new.txt`, text: 'x' }],
      ['fs_read_text', { path: `cases/${folderName}/photos/secret.pdf` }],
      ['fs_read_bytes', { path: `cases/${folderName}/photos/secret.pdf` }],
      ['fs_write_bytes', { path: `cases/${folderName}/photos/new.bin`, bytes: [1] }],
      [
        'fs_rename',
        { path: `cases/${folderName}/photos/secret.pdf`, to: `cases/${folderName}/secret.pdf` },
      ],
      ['fs_rename', { path: `cases/${folderName}/case.json`, to: `cases/${folderName}/photos/x` }],
    ]) {
      const reply = await host.invoke(cmd, { root: host.data, ...args });
      assert.deepEqual(reply, { ok: false, error: 'path outside root', errorType: 'string' }, cmd);
    }
    assert.deepEqual(await readdir(outside), ['secret.pdf']);
  });

  test('file commands refuse a folder the user did not pick', async () => {
    for (const [cmd, args] of [
      ['fs_read_text', { path: 'secret.pdf' }],
      ['fs_list_files', { path: '' }],
      ['fs_write_text', { path: 'new.txt', text: 'x' }],
      ['fs_remove', { path: 'secret.pdf' }],
      ['fs_rename', { path: 'secret.pdf', to: 'moved.pdf' }],
    ]) {
      const reply = await host.invoke(cmd, { root: outside, ...args });
      assert.deepEqual(reply, {
        ok: false,
        error: 'folder not opened by the user',
        errorType: 'string',
      });
    }
    const opening = await host.invoke('plugin:opener|open_path', {
      path: path.join(outside, 'secret.pdf'),
    });
    assert.equal(opening.error, 'open refused: outside the data folder');
    assert.deepEqual(await readdir(outside), ['secret.pdf']);
  });
});

describe('the page and its bridge', () => {
  let host;
  before(async () => {
    host = await startHost();
  });
  after(async () => {
    await host?.stop();
  });

  test('the page runs under its policy: no inline script, no eval, no frames', async () => {
    const { browser } = host;
    const evaluated = await browser.execute(() => {
      window.__blocked = [];
      document.addEventListener('securitypolicyviolation', (e) =>
        window.__blocked.push(e.violatedDirective),
      );
      const inline = document.createElement('script');
      inline.textContent = 'window.__inlineRan = true';
      document.body.append(inline);
      const frame = document.createElement('iframe');
      frame.src = 'https://example.invalid/';
      document.body.append(frame);
      try {
        // biome-ignore lint/security/noGlobalEval: the policy must refuse it
        eval('1');
        return true;
      } catch {
        return false;
      }
    });
    assert.equal(evaluated, false);
    await browser.waitUntil(
      () =>
        browser.execute(() =>
          ['script-src', 'frame-src'].every((wanted) =>
            window.__blocked.some((directive) => directive.startsWith(wanted)),
          ),
        ),
      { timeout, timeoutMsg: 'the inline script and the frame were not both refused' },
    );
    assert.equal(await browser.execute(() => window.__inlineRan ?? false), false);
  });

  test('a message without the bridge token is refused, even from the program page', async () => {
    // Wrapped: the driver takes any result with an `error` key for its own failure.
    const { reply } = await host.browser.executeAsync((root, done) => {
      window.webkit.messageHandlers.vcmHost
        .postMessage(JSON.stringify({ cmd: 'fs_list_files', args: { root, path: '' } }))
        .then(
          (r) => done({ reply: r }),
          (e) => done({ reply: String(e) }),
        );
    }, host.data);
    assert.deepEqual(reply, { ok: false, error: "refused: not the program's page" });
    const bytes = await host.browser.executeAsync((root, done) => {
      fetch(`/__host__/fs_read_bytes?root=${encodeURIComponent(root)}&path=settings.json`).then(
        async (r) => done({ status: r.status, text: await r.text() }),
        (e) => done({ thrown: String(e) }),
      );
    }, host.data);
    assert.deepEqual(bytes, { status: 403, text: "refused: not the program's page" });
  });

  test('another page in the window gets no bridge, and the program cannot be navigated away', async () => {
    const { browser } = host;
    // Under automation only, a foreign page may be shown: it has no bridge object, and the
    // handler refuses it.
    await browser.url('data:text/html,<title>elsewhere</title>');
    const foreign = await browser.executeAsync((done) => {
      const channel = window.webkit?.messageHandlers?.vcmHost;
      const bridge = typeof window.__HOST_INTERNALS__;
      if (!channel) return done({ bridge, reply: null });
      channel
        .postMessage(JSON.stringify({ cmd: 'fs_list_files', args: { root: '/', path: '' } }))
        .then((reply) => done({ bridge, reply: { ok: reply.ok, text: reply.error } }));
    });
    assert.equal(foreign.bridge, 'undefined');
    assert.equal(foreign.reply?.ok ?? false, false);

    await browser.url('app://localhost/');
    await browser.waitUntil(() => browser.execute(() => !!window.__HOST_INTERNALS__));
    // A page sending the window elsewhere (a dropped address goes the same way): refused, the
    // program stays. (file: and plain http: addresses the web view itself refuses from a page
    // of ours, before we are asked.)
    for (const address of ['https://example.invalid/', 'about:blank#x']) {
      await browser.execute((a) => {
        window.__refused = false;
        window.addEventListener('vossara:navigation-refused', () => {
          window.__refused = true;
        });
        window.location.href = a;
      }, address);
      await browser.waitUntil(() => browser.execute(() => window.__refused === true), {
        timeout,
        timeoutMsg: `${address} was not refused`,
      });
      assert.equal(await browser.execute(() => location.origin), 'app://localhost', address);
    }
    assert.ok(await browser.execute(() => !!window.__HOST_INTERNALS__));
  });

  test('the folder the user picked is remembered by the program, not by the page', async () => {
    const { browser, home } = host;
    const refused = await host.invoke('plugin:folder|remember', { root: '/etc' });
    assert.equal(refused.error, 'folder not opened by the user');
    const kept = await host.invoke('plugin:folder|remember', { root: host.data });
    assert.ok(kept.ok, kept.error);
    const memory = JSON.parse(
      await readFile(path.join(home, '.config/tw.vossara.case-manager/data-folder.json'), 'utf8'),
    );
    assert.deepEqual(memory, { dataFolder: host.data });
    // The page finds it at its next load.
    await browser.refresh();
    await browser.waitUntil(
      async () =>
        (await browser.execute(() => window.__HOST_INTERNALS__?.rememberedRoot)) === host.data,
      { timeout, timeoutMsg: 'the remembered folder did not reach the page' },
    );
  });
});
