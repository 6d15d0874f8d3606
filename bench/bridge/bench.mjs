// Times the bridge of the real desktop program against the floor of doing the
// same file work natively in this process, in the same run.
import { closeSync, fsyncSync, openSync, readFileSync, renameSync, writeSync } from 'node:fs';
import path from 'node:path';
import { startHost } from '../../e2e/desktop/harness.mjs';
import { machineLoad, median } from '../stats.mjs';

const SIZE = 10 * 1024 * 1024;
const RUNS = Number(process.env.RUNS ?? 15);
const SMALL_RUNS = 500;

function nativeFloor(dir, bytes) {
  const target = path.join(dir, 'native.bin');
  const writes = [];
  const reads = [];
  for (let i = 0; i < RUNS; i++) {
    let t = performance.now();
    const tmp = path.join(dir, `.native.bin.tmp-${process.pid}`);
    const fd = openSync(tmp, 'w');
    writeSync(fd, bytes);
    fsyncSync(fd);
    closeSync(fd);
    renameSync(tmp, target);
    writes.push(performance.now() - t);
    t = performance.now();
    const back = readFileSync(target);
    reads.push(performance.now() - t);
    if (back.length !== bytes.length) throw new Error('native read came back short');
  }
  return { write: median(writes), read: median(reads) };
}

const host = await startHost();
try {
  const bytes = new Uint8Array(SIZE);
  for (let i = 0; i < SIZE; i++) bytes[i] = (i * 31) & 255;
  const floor = nativeFloor(host.data, bytes);

  const bridge = await host.browser.executeAsync(
    (root, size, runs, smallRuns, done) => {
      const invoke = window.__HOST_INTERNALS__.invoke;
      const data = new Uint8Array(size);
      for (let i = 0; i < size; i++) data[i] = (i * 31) & 255;
      const med = (xs) => {
        const s = [...xs].sort((a, b) => a - b);
        return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
      };
      (async () => {
        const writes = [];
        const reads = [];
        for (let i = 0; i < runs; i++) {
          let t = performance.now();
          await invoke('fs_write_bytes', { root, path: 'bridge.bin', bytes: data });
          writes.push(performance.now() - t);
          t = performance.now();
          const back = await invoke('fs_read_bytes', { root, path: 'bridge.bin' });
          reads.push(performance.now() - t);
          if (back.length !== size) throw new Error('bridge read came back short');
        }
        // The page's clock is coarse (about 1 ms), so time batches of calls.
        const small = [];
        for (let batch = 0; batch < 5; batch++) {
          const t = performance.now();
          for (let i = 0; i < smallRuns; i++)
            await invoke('fs_exists', { root, path: 'bridge.bin' });
          small.push((performance.now() - t) / smallRuns);
        }
        done({ write: med(writes), read: med(reads), small: med(small) });
      })().catch((e) => done({ failure: String(e) }));
    },
    host.data,
    SIZE,
    RUNS,
    SMALL_RUNS,
  );
  if (bridge.failure) throw new Error(bridge.failure);

  const ms = (x) => `${x.toFixed(3)} ms`;
  console.log(`bridge benchmark: 10 MiB file, ${RUNS} runs each, medians; load ${machineLoad()}`);
  console.log(
    `  write+flush  bridge ${ms(bridge.write)}  native ${ms(floor.write)}  ratio ${(bridge.write / floor.write).toFixed(2)}x  (goal ≤ 5x)`,
  );
  console.log(
    `  read         bridge ${ms(bridge.read)}  native ${ms(floor.read)}  ratio ${(bridge.read / floor.read).toFixed(2)}x  (goal ≤ 5x)`,
  );
  console.log(
    `  small command round trip (fs_exists, median of 5 batches of ${SMALL_RUNS}): ${ms(bridge.small)}  (goal < 0.5 ms)`,
  );
} finally {
  await host.stop();
}
