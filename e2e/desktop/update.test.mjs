// Updates of an installed program against a release server on loopback, with packages signed at
// test time by Debian's minisign: what is offered, what is refused, and that a refused or failed
// update leaves the installed program exactly as it was.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFile, mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  chooseFolder,
  click,
  recordNotices,
  waitForNotice,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { executable, startHost } from './harness.mjs';

const current = '1.1.5';

// Every file of a folder with a hash of its bytes: equal snapshots, an untouched program.
async function snapshot(folder) {
  const found = {};
  for (const name of (await readdir(folder)).sort()) {
    found[name] = createHash('sha256')
      .update(await readFile(path.join(folder, name)))
      .digest('hex');
  }
  return found;
}

const sign = (key, file, extra = []) =>
  execFileSync('minisign', ['-S', '-s', key, '-m', file, '-x', `${file}.sig`, ...extra], {
    stdio: 'ignore',
  });
const base64File = async (file) => (await readFile(file)).toString('base64');

describe('updates of an installed program', () => {
  let work;
  let server;
  let port;
  let program;
  let folder;
  const routes = new Map(); // path → (request, response) handler
  const keys = {};

  before(async () => {
    work = await mkdtemp(path.join(tmpdir(), 'vcm-update-'));
    // The program as a per-user install has it: in a folder of its own.
    folder = path.join(work, 'home/.local/lib/vossara-case-manager');
    await mkdir(folder, { recursive: true });
    program = path.join(folder, 'vossara-case-manager');
    await copyFile(executable, program);
    execFileSync('chmod', ['755', program]);

    for (const name of ['ours', 'theirs']) {
      execFileSync(
        'minisign',
        ['-G', '-W', '-p', path.join(work, `${name}.pub`), '-s', path.join(work, `${name}.key`)],
        {
          stdio: 'ignore',
        },
      );
      keys[name] = path.join(work, `${name}.key`);
    }

    // The new release: the same program under another version number (a test build takes it
    // from VOSSARA_TEST_VERSION), packed as a program folder.
    const release = path.join(work, 'release/vossara-case-manager');
    await mkdir(release, { recursive: true });
    await copyFile(executable, path.join(release, 'program'));
    await writeFile(
      path.join(release, 'vossara-case-manager'),
      '#!/bin/sh\nVOSSARA_TEST_VERSION=1.1.6 exec "$(dirname "$0")/program" "$@"\n',
      { mode: 0o755 },
    );
    execFileSync('tar', [
      '-czf',
      path.join(work, 'good.tar.gz'),
      '-C',
      path.join(work, 'release'),
      'vossara-case-manager',
    ]);
    const good = await readFile(path.join(work, 'good.tar.gz'));
    const tampered = Buffer.from(good);
    tampered[tampered.length - 100] ^= 0xff;
    await writeFile(path.join(work, 'tampered.tar.gz'), tampered);
    sign(keys.ours, path.join(work, 'good.tar.gz'));
    execFileSync('cp', [path.join(work, 'good.tar.gz'), path.join(work, 'legacy.tar.gz')]);
    sign(keys.ours, path.join(work, 'legacy.tar.gz'), ['-l']);
    execFileSync('cp', [path.join(work, 'good.tar.gz'), path.join(work, 'other.tar.gz')]);
    sign(keys.theirs, path.join(work, 'other.tar.gz'));

    server = http.createServer((request, response) => {
      const handle = routes.get(request.url);
      if (handle) return handle(request, response);
      response.writeHead(404).end();
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    port = server.address().port;
  });
  after(async () => {
    await new Promise((resolve) => server?.close(resolve));
    await rm(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  const address = (name) => `http://127.0.0.1:${port}/${name}`;
  const serveFile = (name, { chunked = false, cut = 0 } = {}) =>
    routes.set(`/${name}`, async (_request, response) => {
      const body = await readFile(path.join(work, name));
      if (chunked) {
        response.writeHead(200, { 'content-type': 'application/gzip' });
        response.write(body.subarray(0, body.length >> 1));
        response.end(body.subarray(body.length >> 1));
      } else if (cut > 0) {
        response.writeHead(200, {
          'content-length': body.length,
          'content-type': 'application/gzip',
        });
        response.write(body.subarray(0, body.length - cut), () => response.destroy());
      } else {
        response
          .writeHead(200, { 'content-length': body.length, 'content-type': 'application/gzip' })
          .end(body);
      }
    });
  const manifest = async (
    version,
    { package: packageName = 'good.tar.gz', signature, key = 'linux-x86_64-tar' } = {},
  ) => {
    const signed =
      signature ??
      (await base64File(path.join(work, `${packageName.replace(/^tampered/, 'good')}.sig`)));
    routes.set('/manifest.json', (_request, response) =>
      response.writeHead(200, { 'content-type': 'application/json' }).end(
        JSON.stringify({
          version,
          notes: '修正',
          pub_date: '2026-12-15',
          platforms: { [key]: { url: address(packageName), signature: signed } },
        }),
      ),
    );
  };

  async function withProgram(run, env = {}) {
    // Each start begins at the folder picker: the folder an earlier start opened is forgotten.
    await rm(path.join(work, 'home/.config/tw.vossara.case-manager/data-folder.json'), {
      force: true,
    });
    const host = await startHost({
      home: path.join(work, 'home'),
      binary: program,
      env: {
        VOSSARA_TEST_UPDATE_MANIFEST: address('manifest.json'),
        VOSSARA_TEST_UPDATE_KEY: await base64File(path.join(work, 'ours.pub')),
        ...env,
      },
    });
    try {
      return await run(host);
    } finally {
      await host.stop({ keepHome: true });
    }
  }

  // Installs through the page as the banner does, collecting the progress events in order. With
  // `twice`, a second installation is asked for at once, as the settings page might: its outcome
  // comes back as `second`.
  const install = (host, rid, { twice = false } = {}) =>
    host.browser.executeAsync(
      (id, both, done) => {
        const events = [];
        const seen = (e) => events.push([e.detail.event, e.detail.data]);
        window.addEventListener('vossara:updater-event', seen);
        const ask = () =>
          window.__HOST_INTERNALS__
            .invoke('plugin:updater|download_and_install', {
              rid: id,
              onEvent: 'vossara:updater-event',
            })
            .then(
              () => ({ installed: true }),
              (e) => ({ refused: String(e) }),
            );
        Promise.all([ask(), both ? ask() : null]).then(([outcome, second]) => {
          window.removeEventListener('vossara:updater-event', seen);
          done({ ...outcome, second, events });
        });
      },
      rid,
      twice,
    );

  test('a check offers only a newer version with a package for this computer', async () => {
    await withProgram(async (host) => {
      const cases = [
        [
          '1.1.6',
          {},
          (r) =>
            r.ok &&
            r.value.version === '1.1.6' &&
            r.value.body === '修正' &&
            r.value.currentVersion === current,
        ],
        [current, {}, (r) => r.ok && r.value === null],
        ['1.0.9', {}, (r) => r.ok && r.value === null],
        [
          '1.1.6',
          { key: 'darwin-x86_64-app' },
          (r) => r.error === '這個版本沒有提供本電腦可用的更新檔',
        ],
      ];
      for (const [version, options, expected] of cases) {
        await manifest(version, options);
        const reply = await host.invoke('plugin:updater|check', {});
        assert.ok(
          expected(reply),
          `${version} ${JSON.stringify(options)}: ${JSON.stringify(reply)}`,
        );
      }
      routes.set('/manifest.json', (_q, r) => r.writeHead(204).end());
      assert.deepEqual(await host.invoke('plugin:updater|check', {}), { ok: true, value: null });
      routes.set('/manifest.json', (_q, r) => r.writeHead(500).end('down'));
      assert.equal(
        (await host.invoke('plugin:updater|check', {})).error,
        '無法取得更新資訊：伺服器回應 HTTP 500',
      );
      routes.set('/manifest.json', (_q, r) => r.writeHead(200).end('<html>'));
      assert.equal((await host.invoke('plugin:updater|check', {})).error, '更新資訊不是可讀的格式');
    });
  });

  test('a package that does not verify, or does not arrive whole, is never installed', async () => {
    const before = await snapshot(folder);
    await withProgram(async (host) => {
      const cases = [
        ['tampered.tar.gz', {}, '更新檔的簽章不符，檔案可能損壞或遭竄改'],
        ['other.tar.gz', {}, '更新檔不是用本程式信任的金鑰簽署的'],
        ['legacy.tar.gz', {}, '更新檔的簽章不是本程式接受的格式'],
        ['good.tar.gz', { cut: 1000 }, null],
      ];
      for (const [name, serving, refusal] of cases) {
        serveFile(name, serving);
        await manifest('1.1.6', { package: name });
        const offer = await host.invoke('plugin:updater|check', {});
        assert.ok(offer.ok, offer.error);
        const outcome = await install(host, offer.value.rid);
        assert.ok(outcome.refused, `${name} was installed`);
        if (refusal) assert.equal(outcome.refused, refusal, name);
        assert.deepEqual(await snapshot(folder), before, name);
      }
    });
  });

  test('a replacement that fails half way leaves the old program, which still starts', async () => {
    const before = await snapshot(folder);
    serveFile('good.tar.gz');
    await manifest('1.1.6');
    await withProgram(
      async (host) => {
        const offer = await host.invoke('plugin:updater|check', {});
        const outcome = await install(host, offer.value.rid);
        assert.match(outcome.refused ?? '', /^無法放入新版程式，已保留目前的版本/);
      },
      { VOSSARA_TEST_UPDATE_MOVE_FAILS: '1' },
    );
    assert.deepEqual(await snapshot(folder), before);
    await withProgram(async (host) => {
      assert.equal((await host.invoke('plugin:app|version', {})).value, current);
    });
  });

  test('設定 → 檢查更新 says when the program is up to date, and why a check failed', async () => {
    await withProgram(async (host) => {
      const { browser } = host;
      await writeSetUpFolder(host.data);
      await chooseFolder(host, host.data);
      await recordNotices(browser);
      await click(browser, '//nav[@aria-label="主選單"]//button[normalize-space()="設定"]');
      await manifest(current);
      await click(browser, 'button=檢查更新');
      await waitForNotice(browser, { kind: 'info', text: '已是最新版本' });
      routes.set('/manifest.json', (_q, r) => r.writeHead(500).end());
      await click(browser, 'button=檢查更新');
      await waitForNotice(browser, {
        kind: 'error',
        text: '檢查更新失敗：無法取得更新資訊：伺服器回應 HTTP 500',
      });
    });
  });

  test('the banner offers a newer version over the open folder and 稍後 puts it away', async () => {
    serveFile('good.tar.gz');
    await manifest('1.1.6');
    const before = await snapshot(folder);
    await withProgram(async (host) => {
      const { browser } = host;
      await writeSetUpFolder(host.data);
      await chooseFolder(host, host.data);
      const banner = await browser.$('section[aria-label="有新版本"]');
      await banner.waitForDisplayed({ timeout: 20000 });
      assert.equal(await banner.$('p').getText(), '有新版本 v1.1.6 可以更新。');
      await click(browser, 'button=稍後');
      await banner.waitForExist({ reverse: true, timeout: 20000 });
    });
    assert.deepEqual(await snapshot(folder), before);
  });

  test('an update of unknown size installs, with its progress in order, and the new version starts', async () => {
    serveFile('good.tar.gz', { chunked: true });
    await manifest('1.1.6');
    await withProgram(async (host) => {
      const offer = await host.invoke('plugin:updater|check', {});
      // The banner and the settings page may both start it: the second waits for the first.
      const outcome = await install(host, offer.value.rid, { twice: true });
      assert.equal(outcome.installed, true, outcome.refused);
      assert.deepEqual(outcome.second, { installed: true });
      const names = outcome.events.map(([event]) => event);
      assert.equal(names[0], 'Started');
      assert.deepEqual(outcome.events[0][1], {});
      assert.equal(names.at(-1), 'Finished');
      assert.ok(
        names.slice(1, -1).every((name) => name === 'Progress') && names.length > 2,
        names.join(),
      );
      const received = outcome.events
        .filter(([e]) => e === 'Progress')
        .reduce((sum, [, d]) => sum + d.chunkLength, 0);
      assert.equal(received, (await readFile(path.join(work, 'good.tar.gz'))).length);
    });
    await withProgram(async (host) => {
      assert.equal((await host.invoke('plugin:app|version', {})).value, '1.1.6');
      // And the side bar says so once a folder is open.
      await writeSetUpFolder(host.data);
      await chooseFolder(host, host.data);
      assert.equal(await (await host.browser.$('.sidebar__version')).getText(), 'v1.1.6');
    });
    assert.deepEqual(await readdir(path.dirname(folder)), ['vossara-case-manager']);
  });
});
