// Starts the real desktop program under WebKitWebDriver with a throw-away
// HOME, so every test sees a fresh machine and leaves nothing behind.
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { remote } from 'webdriverio';
import { freePort } from '../fixtures/free-port.mjs';
import { homeEnv } from '../fixtures/home-env.mjs';

// The program and the tests reckon dates in Taipei time, where the users are: on a machine in
// UTC a slip between local and UTC dates would go unseen. Set before anything reads the clock.
process.env.TZ = 'Asia/Taipei';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const executable = path.join(root, process.env.BUILD_DIR ?? 'build', 'vossara-case-manager');

async function waitForPort(port, child, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => {
        socket.end();
        resolve(true);
      });
      socket.once('error', () => resolve(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('WebKitWebDriver did not start');
}

function childrenOf(pid) {
  try {
    return execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean)
      .map(Number);
  } catch {
    return [];
  }
}

// Gone, or ended and waiting only for its parent to collect it.
function hasEnded(pid) {
  try {
    return /^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return true;
  }
}

async function waitForExit(pid, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      process.kill(pid, 0);
    } catch {
      return;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  try {
    process.kill(pid, 'SIGKILL');
  } catch {}
}

/**
 * A running desktop program; `home` and `data` are fresh temporary folders. `env` adds to the
 * program's environment; `binary` runs another copy of the program (one installed in a test's
 * own folder).
 */
export async function startHost({ home: givenHome, env: extraEnv = {}, binary = executable } = {}) {
  const home = givenHome ?? (await mkdtemp(path.join(tmpdir(), 'vcm-home-')));
  const data = path.join(home, 'data');
  await mkdir(data, { recursive: true });
  const env = {
    ...process.env,
    ...homeEnv(home),
    NO_AT_BRIDGE: '1',
    MESA_SHADER_CACHE_DISABLE: 'true',
    ...extraEnv,
  };
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let driverLog = '';
  driver.stderr.on('data', (d) => {
    driverLog += d;
  });
  try {
    await waitForPort(port, driver);
    const browser = await remote({
      hostname: '127.0.0.1',
      port,
      logLevel: 'silent',
      connectionRetryCount: 0,
      capabilities: {
        'webkitgtk:browserOptions': { binary, args: ['--automation'] },
      },
    });
    await browser.waitUntil(
      () =>
        browser.execute(() => document.readyState === 'complete' && !!window.__HOST_INTERNALS__),
      { timeout: 15000, timeoutMsg: 'the page did not load' },
    );
    // The program works only in folders the user picked: `data` is picked here, so that tests
    // may call the file commands on it.
    await pickIn(browser, data);
    const started = childrenOf(driver.pid);
    return {
      browser,
      home,
      data,
      invoke: (cmd, args) => invokeIn(browser, cmd, args),
      // Picks `folder` as the user would in the folder picker, through its test seam.
      pick: (folder) => pickIn(browser, folder),
      // Whether the program the driver started is still running.
      running: () => started.some((pid) => !hasEnded(pid)),
      async stop({ keepHome = false } = {}) {
        // Ending the session closes the program; its window is already gone
        // when the driver answers, which the driver reports as an error.
        const program = childrenOf(driver.pid);
        await browser.deleteSession().catch(() => {});
        const exited =
          driver.exitCode === null ? new Promise((resolve) => driver.once('exit', resolve)) : null;
        driver.kill();
        await exited;
        // The program may still be shutting down its web process; its HOME
        // is only ours to remove once it is gone.
        for (const pid of program) await waitForExit(pid);
        if (!keepHome)
          await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      },
    };
  } catch (e) {
    driver.kill();
    throw new Error(`${e.message}\n${driverLog}`);
  }
}

async function pickIn(browser, folder) {
  await invokeIn(browser, 'automation:preset_folder_pick', { path: folder });
  const picked = await invokeIn(browser, 'plugin:dialog|open', {});
  if (!picked.ok) throw new Error(`picking ${folder} failed: ${picked.error}`);
}

/**
 * Calls the bridge inside the page. Resolves to {ok, value} or {ok: false,
 * error, errorType} so tests can check that rejections are plain strings.
 * (Inside the page the failure travels under other names: WebdriverIO takes
 * any script result with an `error` key for a driver error.)
 */
export function invokeIn(browser, cmd, args) {
  return browser
    .executeAsync(
      (c, a, done) => {
        window.__HOST_INTERNALS__.invoke(c, a).then(
          (value) =>
            done({ ok: true, value: value instanceof Uint8Array ? Array.from(value) : value }),
          (error) =>
            done({
              ok: false,
              text: typeof error === 'string' ? error : String(error),
              type: typeof error,
            }),
        );
      },
      cmd,
      args,
    )
    .then((r) => (r.ok ? r : { ok: false, error: r.text, errorType: r.type }));
}
