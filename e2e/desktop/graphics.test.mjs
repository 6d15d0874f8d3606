// The window shows the page whichever way it is drawn: composited through GL, or not at all
// through GL, when the program then keeps the GL driver out of its own process.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { startScreen } from '../../bench/startup/screen.mjs';
import { homeEnv } from '../fixtures/home-env.mjs';
import { waitFor } from './app-helpers.mjs';
import { executable } from './harness.mjs';

// The wizard's "選擇資料夾…" button, in the accent colour #2f6f5e.
function accentPixels(frame, reader) {
  let n = 0;
  for (let y = 0; y < reader.height; y += 2) {
    for (let x = 0; x < reader.width; x += 2) {
      const p = y * reader.bytesPerLine + x * 4;
      const [r, g, b] = reader.lsbFirst
        ? [frame[p + 2], frame[p + 1], frame[p]]
        : [frame[p + 1], frame[p + 2], frame[p + 3]];
      if (Math.abs(r - 47) < 4 && Math.abs(g - 111) < 4 && Math.abs(b - 94) < 4) n++;
    }
  }
  return n;
}

const glDriver = /swrast_dri|libLLVM|libEGL_mesa|_dri\.so/;
const mappedFiles = (pid) => readFileSync(`/proc/${pid}/maps`, 'utf8');

for (const policy of ['never', 'always']) {
  test(`the page is painted with hardware acceleration "${policy}"`, async () => {
    const screen = await startScreen();
    const home = await mkdtemp(path.join(tmpdir(), 'vcm-graphics-'));
    const program = spawn(executable, [], {
      env: {
        ...process.env,
        DISPLAY: screen.display,
        ...homeEnv(home),
        NO_AT_BRIDGE: '1',
        VOSSARA_HARDWARE_ACCELERATION: policy,
      },
      stdio: 'ignore',
    });
    try {
      const frame = Buffer.alloc(screen.frames.size);
      await waitFor(
        () => accentPixels(screen.frames.grab(frame), screen.frames) > 500,
        'the wizard on the screen',
        30000,
      );
      const own = mappedFiles(program.pid);
      if (policy === 'never') assert.doesNotMatch(own, glDriver, 'no GL driver in the program');
      else assert.match(own, glDriver, 'the GL driver serves the compositing');
    } finally {
      const exited = new Promise((resolve) => program.once('exit', resolve));
      program.kill('SIGTERM');
      await exited;
      await screen.stop();
      await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    }
  });
}
