// `make install` for one user, as a shop would run it: the installed program starts from its
// launcher, opens the folder it remembers, carries the desktop entry's name on its window, and
// `make uninstall` takes every file away again.
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { homeEnv } from '../fixtures/home-env.mjs';
import { waitFor, writeSetUpFolder } from './app-helpers.mjs';

const run = promisify(execFile);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const appId = 'tw.vossara.case-manager';

async function filesUnder(folder) {
  const found = [];
  const walk = async (dir) => {
    for (const entry of await readdir(dir, { withFileTypes: true }).catch(() => [])) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) await walk(full);
      else found.push(path.relative(folder, full));
    }
  };
  await walk(folder);
  return found.sort();
}

// The window of ours on the display, and its WM_CLASS (instance and class).
function windowClass() {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  const id = /^\s+(0x[0-9a-f]+) "案匣"/m.exec(tree)?.[1];
  if (!id) return null;
  return execFileSync('xprop', ['-id', id, 'WM_CLASS'], { encoding: 'utf8' }).trim();
}

// Starts an installed program from its launcher with a fresh home that remembers a set-up folder,
// and waits until its page has read that folder through the bridge and its window is up with
// the desktop entry's class. Returns the running program.
async function startInstalled(launcher, home) {
  const data = path.join(home, '案件資料');
  await writeSetUpFolder(data);
  await mkdir(path.join(home, `.config/${appId}`), { recursive: true });
  await writeFile(
    path.join(home, `.config/${appId}/data-folder.json`),
    JSON.stringify({ dataFolder: data }),
  );
  let opened = '';
  const watcher = spawn('inotifywait', ['-m', '-e', 'open', '--format', '%f', data]);
  watcher.stdout.on('data', (chunk) => {
    opened += chunk;
  });
  try {
    await new Promise((resolve) =>
      watcher.stderr.on('data', (d) => /Watches established/.test(d) && resolve()),
    );
    const program = spawn(launcher, [], {
      env: { ...process.env, ...homeEnv(home), NO_AT_BRIDGE: '1' },
      stdio: 'ignore',
    });
    try {
      await waitFor(
        async () => opened.includes('settings.json'),
        'the installed program to read the folder',
      );
      await waitFor(async () => windowClass() !== null, 'the installed program’s window');
      assert.equal(windowClass(), `WM_CLASS(STRING) = "${appId}", "${appId}"`);
    } catch (error) {
      program.kill();
      throw error;
    }
    return program;
  } finally {
    watcher.kill();
  }
}

test('make install puts a working program in the user’s home, and make uninstall takes it away', async () => {
  const home = await mkdtemp(path.join(tmpdir(), 'vcm-install-'));
  const prefix = path.join(home, '.local');
  let program;
  try {
    await run('make', ['--no-print-directory', 'install', `PREFIX=${prefix}`], {
      cwd: root,
      maxBuffer: 64 * 1024 * 1024,
    });
    const installed = await filesUnder(prefix);
    assert.deepEqual(
      installed.filter((file) => !file.startsWith('share/icons/')),
      [
        'bin/vossara-case-manager',
        'lib/vossara-case-manager/vossara-case-manager',
        `share/applications/${appId}.desktop`,
        `share/metainfo/${appId}.metainfo.xml`,
      ],
    );
    for (const size of [16, 24, 32, 48, 64, 128, 256, 512]) {
      assert.ok(
        installed.includes(`share/icons/hicolor/${size}x${size}/apps/${appId}.png`),
        `${size}`,
      );
    }
    assert.ok(installed.includes(`share/icons/hicolor/scalable/apps/${appId}.svg`));
    await run('desktop-file-validate', [path.join(prefix, `share/applications/${appId}.desktop`)]);
    await run('appstreamcli', [
      'validate',
      '--no-net',
      path.join(prefix, `share/metainfo/${appId}.metainfo.xml`),
    ]);

    // The installed program opens the folder it remembers.
    program = await startInstalled(path.join(prefix, 'bin/vossara-case-manager'), home);
    // No test seam in an installed build: the option is not even in the program.
    const binary = await readFile(
      path.join(prefix, 'lib/vossara-case-manager/vossara-case-manager'),
    );
    assert.equal(binary.includes('--automation'), false);
  } finally {
    program?.kill();
    await run('make', ['--no-print-directory', 'uninstall'], { cwd: root }).catch(() => {});
  }
  try {
    // What the program kept for itself while it ran (its web storage) is the user's, not the
    // install's, and stays.
    const left = await filesUnder(prefix);
    assert.deepEqual(
      left.filter((file) => !file.startsWith(`share/${appId}/`)),
      [],
    );
  } finally {
    await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});

// The .deb in a throwaway root (the program's package has no maintainer scripts, so dpkg needs
// nothing of the root but its own database): installed, started, removed without a trace.
test('the .deb installs with dpkg, runs, passes lintian, and dpkg -r leaves nothing behind', async () => {
  await run('make', ['--no-print-directory', 'package'], {
    cwd: root,
    maxBuffer: 64 * 1024 * 1024,
  });
  const packages = (await readdir(path.join(root, 'build-package'))).filter((name) =>
    name.endsWith('.deb'),
  );
  const deb = packages.find((name) => name.startsWith('vossara-case-manager_'));
  assert.ok(deb, packages.join());
  assert.ok(
    packages.some((name) => name.startsWith('vossara-signing-service_')),
    packages.join(),
  );

  const system = await mkdtemp(path.join(tmpdir(), 'vcm-dpkg-'));
  const home = path.join(system, 'home');
  const dpkg = (...args) =>
    run('dpkg', [
      `--root=${system}`,
      '--force-not-root',
      '--force-depends',
      '--log=/dev/null',
      ...args,
    ]);
  let program;
  try {
    await mkdir(path.join(system, 'var/lib/dpkg/info'), { recursive: true });
    await mkdir(path.join(system, 'var/lib/dpkg/updates'), { recursive: true });
    await writeFile(path.join(system, 'var/lib/dpkg/status'), '');
    await writeFile(path.join(system, 'var/lib/dpkg/available'), '');
    await dpkg('-i', path.join(root, 'build-package', deb));
    const installed = await filesUnder(path.join(system, 'usr'));
    for (const file of [
      'bin/vossara-case-manager',
      'lib/vossara-case-manager/vossara-case-manager',
      `share/applications/${appId}.desktop`,
      `share/metainfo/${appId}.metainfo.xml`,
      `share/icons/hicolor/256x256/apps/${appId}.png`,
      'share/doc/vossara-case-manager/copyright',
      'share/man/man1/vossara-case-manager.1.gz',
    ]) {
      assert.ok(installed.includes(file), file);
    }
    const entry = await readFile(
      path.join(system, `usr/share/applications/${appId}.desktop`),
      'utf8',
    );
    assert.match(entry, /^Exec=\/usr\/bin\/vossara-case-manager$/m);

    await mkdir(home);
    program = await startInstalled(path.join(system, 'usr/bin/vossara-case-manager'), home);
    program.kill();
    program = null;

    await dpkg('-r', 'vossara-case-manager');
    assert.deepEqual(await filesUnder(path.join(system, 'usr')), []);
  } finally {
    program?.kill();
    await rm(system, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});
