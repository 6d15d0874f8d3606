// The real program, driven through its web view: the bridge, the file
// commands against a real folder, and the guards around them.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, readlinkSync, realpathSync } from 'node:fs';
import { mkdir, mkdtemp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { executable, startHost } from './harness.mjs';

describe('desktop host', () => {
  let host;
  before(async () => {
    host = await startHost();
  });
  after(async () => {
    await host?.stop();
  });

  test('starts on the packaged page', async () => {
    assert.equal(await host.browser.getTitle(), '案匣');
    const page = await host.browser.execute(() => ({
      href: location.href,
      lang: document.documentElement.lang,
    }));
    assert.equal(page.href, 'app://localhost/index.html');
    assert.equal(page.lang, 'zh-Hant');
  });

  test('each file command works on a real folder', async () => {
    const root = host.data;
    const call = async (cmd, args) => {
      const r = await host.invoke(cmd, { root, ...args });
      assert.ok(r.ok, `${cmd} failed: ${r.error}`);
      return r.value;
    };
    const text = '{\n  "name": "王小明的窗簾"\n}\n';
    assert.equal(await call('fs_exists', { path: 'cases/0001_王' }), false);
    assert.equal(await call('fs_write_text', { path: 'cases/0001_王/case.json', text }), null);
    assert.equal(await readFile(path.join(root, 'cases/0001_王/case.json'), 'utf8'), text);
    assert.equal(await call('fs_read_text', { path: 'cases/0001_王/case.json' }), text);
    assert.equal(await call('fs_read_text', { path: 'cases' }), null);
    assert.equal(await call('fs_mkdir', { path: 'cases/0002_李/photos' }), null);
    assert.deepEqual(await call('fs_list_dirs', { path: 'cases' }), ['0001_王', '0002_李']);
    assert.equal(await call('fs_write_bytes', { path: 'logo.png', bytes: [0, 255, 7] }), null);
    assert.deepEqual([...(await readFile(path.join(root, 'logo.png')))], [0, 255, 7]);
    assert.deepEqual(await call('fs_read_bytes', { path: 'logo.png' }), [0, 255, 7]);
    await writeFile(path.join(root, 'empty.bin'), '');
    assert.deepEqual(await call('fs_read_bytes', { path: 'empty.bin' }), []);
    assert.equal(await call('fs_read_bytes', { path: 'missing.bin' }), null);
    assert.deepEqual(await call('fs_list_files', { path: '' }), ['empty.bin', 'logo.png']);
    assert.equal(await call('fs_remove', { path: 'cases/0001_王' }), null);
    assert.equal(existsSync(path.join(root, 'cases/0001_王')), false);
    assert.equal(await call('fs_exists', { path: 'cases/0002_李/photos' }), true);

    const mobile = await host.invoke('mobile_data_root', {});
    assert.ok(mobile.ok, mobile.error);
    assert.equal(mobile.value, path.join(host.home, 'Documents', '案件資料'));
    assert.ok((await stat(mobile.value)).isDirectory());
  });

  test('many texts in one call come back as fs_read_text gives each', async () => {
    const root = host.data;
    const dir = path.join(root, 'texts');
    await mkdir(path.join(dir, 'folder'), { recursive: true });
    const small = '{\n  "title": "王小明的窗簾"\n}\n';
    const long = `${'{"note": "客廳落地窗雙層簾"}\n'.repeat(20000)}`;
    await writeFile(path.join(dir, 'a.json'), small);
    await writeFile(path.join(dir, 'bom.json'), '\uFEFF{}');
    await writeFile(path.join(dir, 'long.json'), long);
    await writeFile(path.join(dir, 'latin1.txt'), Buffer.from([0x63, 0x61, 0x66, 0xe9]));
    const paths = [
      'texts/a.json',
      'texts/missing.json',
      '../outside.txt',
      'texts/latin1.txt',
      'texts/bom.json',
      'texts/folder',
      'texts/long.json',
    ];
    const batch = await host.invoke('fs_read_texts', { root, paths });
    assert.ok(batch.ok, batch.error);
    assert.deepEqual(batch.value, [
      small,
      null,
      { error: 'path outside root' },
      { error: 'stream did not contain valid UTF-8' },
      '\uFEFF{}',
      null,
      long,
    ]);
    for (const [i, p] of paths.entries()) {
      const one = await host.invoke('fs_read_text', { root, path: p });
      assert.deepEqual(batch.value[i], one.ok ? one.value : { error: one.error }, p);
    }

    const refused = await host.invoke('fs_read_texts', { root: 'relative', paths: ['a'] });
    assert.deepEqual(refused, {
      ok: false,
      error: 'root must be absolute',
      errorType: 'string',
    });
  });

  test('refusals arrive as plain texts and touch nothing', async () => {
    const root = host.data;
    const cases = [
      [['fs_read_text', { root, path: '../outside.txt' }], /^path outside root$/],
      [['fs_read_text', { root: 'relative', path: 'a' }], /^root must be absolute$/],
      [['fs_write_bytes', { root, path: 'bad.bin', bytes: [1, 256] }], /bytes.*fs_write_bytes/],
      [['fs_write_bytes', { root, path: 'bad.bin', bytes: [-1] }], /bytes.*fs_write_bytes/],
      [['fs_write_text', { root, path: 'bad.txt' }], /text.*fs_write_text/],
      [['fs_launch_rockets', {}], /not found/],
      [['plugin:dialog|message', { message: 'hi' }], /not allowed/],
      [['plugin:opener|open_url', { url: 'file:///etc/passwd' }], /not allowed/],
      // Passes the permission check, and tells the page that this build has no key for updates.
      [['plugin:updater|check', {}], /^這個版本沒有設定更新用的金鑰，無法檢查更新$/],
    ];
    for (const [[cmd, args], expected] of cases) {
      const r = await host.invoke(cmd, args);
      assert.equal(r.ok, false, `${cmd} should be refused`);
      assert.equal(r.errorType, 'string', `${cmd} should reject with a plain string`);
      assert.match(r.error, expected);
    }
    assert.equal(existsSync(path.join(root, 'bad.bin')), false);
    assert.equal(existsSync(path.join(root, 'bad.txt')), false);
  });

  test('commands sent together are answered in the order they were sent', async () => {
    const root = host.data;
    const seen = await host.browser.executeAsync((r, done) => {
      const { invoke } = window.__HOST_INTERNALS__;
      const writes = [];
      const listings = [];
      for (let i = 0; i < 20; i++) {
        const name = `n${String(i).padStart(2, '0')}.txt`;
        writes.push(invoke('fs_write_text', { root: r, path: `order/${name}`, text: name }));
        listings.push(invoke('fs_list_files', { root: r, path: 'order' }));
      }
      Promise.all([...writes, ...listings]).then((all) => done(all.slice(20).map((l) => l.length)));
    }, root);
    // Each listing sent right after the i-th write sees exactly i + 1 files.
    assert.deepEqual(
      seen,
      Array.from({ length: 20 }, (_, i) => i + 1),
    );
  });

  test('5 MiB of bytes round-trip exactly through the binary path', async () => {
    const size = 5 * 1024 * 1024;
    const result = await host.browser.executeAsync(
      (root, n, done) => {
        const bytes = new Uint8Array(n);
        for (let i = 0; i < n; i++) bytes[i] = (i * 7 + (i >> 11)) & 255;
        const bridge = window.__HOST_INTERNALS__;
        bridge
          .invoke('fs_write_bytes', { root, path: 'photos/big.bin', bytes })
          .then(() => bridge.invoke('fs_read_bytes', { root, path: 'photos/big.bin' }))
          .then((back) => {
            let same = back instanceof Uint8Array && back.length === n;
            for (let i = 0; same && i < n; i++) same = back[i] === bytes[i];
            done({ same, length: back?.length });
          })
          .catch((e) => done({ failure: String(e) }));
      },
      host.data,
      size,
    );
    assert.deepEqual(result, { same: true, length: size });
    const onDisk = await readFile(path.join(host.data, 'photos/big.bin'));
    assert.equal(onDisk.length, size);
    for (let i = 0; i < size; i += 4099) assert.equal(onDisk[i], (i * 7 + (i >> 11)) & 255);
  });

  test('the folder picker and printing answer through their test seams', async () => {
    const chosen = path.join(host.home, '我的案件');
    assert.ok((await host.invoke('automation:preset_folder_pick', { path: chosen })).ok);
    const picked = await host.invoke('plugin:dialog|open', {
      options: { directory: true, multiple: false, title: '選擇案件資料存放位置' },
    });
    assert.deepEqual(picked, { ok: true, value: chosen });

    const pdf = path.join(host.home, 'page.pdf');
    assert.ok((await host.invoke('automation:print_to_file', { path: pdf })).ok);
    const printed = await host.invoke('plugin:webview|print', {});
    assert.ok(printed.ok, printed.error);
    assert.equal((await readFile(pdf)).subarray(0, 5).toString(), '%PDF-');
  });

  test('new-window links to outside addresses are taken out of the web view', async () => {
    // tel: has no handler on the test machine, so nothing really opens.
    const cases = [
      ['tel:0223456789', '_blank', {}, true],
      ['tel:0223456789', '', { ctrlKey: true }, true],
      ['tel:0223456789', '', {}, false],
      ['tel:0223456789', '_blank', { altKey: true }, false],
      ['#section', '_blank', {}, false],
      ['file:///etc/hosts', '_blank', {}, false],
    ];
    for (const [href, target, modifiers, expected] of cases) {
      const taken = await host.browser.execute(
        (h, t, m) => {
          const link = document.createElement('a');
          link.href = h;
          if (t) link.target = t;
          link.textContent = 'link';
          document.body.append(link);
          let prevented = null;
          const seen = (e) => {
            prevented = e.defaultPrevented;
            e.preventDefault();
          };
          window.addEventListener('click', seen);
          link.dispatchEvent(
            new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...m }),
          );
          window.removeEventListener('click', seen);
          link.remove();
          return prevented;
        },
        href,
        target,
        modifiers,
      );
      assert.equal(taken, expected, `${href} target=${target} ${JSON.stringify(modifiers)}`);
    }
  });
});

describe('desktop host across runs', () => {
  test('local storage survives a restart', async () => {
    const home = await mkdtemp(path.join(tmpdir(), 'vcm-home-'));
    try {
      const first = await startHost({ home });
      await first.browser.execute(() =>
        localStorage.setItem('vossara-case-manager:root', '/srv/案件'),
      );
      await first.stop({ keepHome: true });
      const second = await startHost({ home });
      const kept = await second.browser.execute(() =>
        localStorage.getItem('vossara-case-manager:root'),
      );
      await second.stop({ keepHome: true });
      assert.equal(kept, '/srv/案件');
      assert.ok(existsSync(path.join(home, '.local/share/tw.vossara.case-manager')));
    } finally {
      await rm(home, { recursive: true, force: true });
    }
  });
});

describe('desktop host restart', () => {
  test('restart ends the program and starts it again', async () => {
    const host = await startHost();
    const before = new Set(programPidsIn(host.home));
    let started = [];
    try {
      const answer = await host.invoke('plugin:process|restart', {}).catch(() => ({ ok: true }));
      assert.equal(answer.ok, true, answer.error);
      const deadline = Date.now() + 30000;
      while (started.length === 0 && Date.now() < deadline) {
        await new Promise((r) => setTimeout(r, 100));
        started = programPidsIn(host.home).filter((pid) => !before.has(pid));
      }
      assert.equal(started.length, 1, 'a new program process should be running');
    } finally {
      for (const pid of started) process.kill(pid, 'SIGTERM');
      await host.stop();
    }
  });
});

// The program's processes that run with this test's own fresh home: no other copy of the
// program on the machine (another test run, the user's own) can be taken for the relaunch.
function programPidsIn(home) {
  const program = realpathSync(executable);
  const pids = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readlinkSync(`/proc/${name}/exe`) !== program) continue;
      const environ = readFileSync(`/proc/${name}/environ`, 'utf8').split('\0');
      if (environ.includes(`HOME=${home}`)) pids.push(Number(name));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return pids;
}
