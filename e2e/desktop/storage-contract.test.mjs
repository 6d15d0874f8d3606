// The host's file commands keep the same storage contract as the page's other data folders
// (memory in the unit tests, the phone's private file system in the browser layer).
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { startHostWithCore } from './core-bundle.mjs';

let host;
before(async () => {
  host = await startHostWithCore();
});
after(async () => {
  await host?.stop();
});

test('native storage keeps the storage contract, each case in a fresh picked folder', async () => {
  const names = await host.browser.execute(() =>
    window.vcmCore.storageContract.map(({ name }) => name),
  );
  assert.ok(names.length > 0);
  const failures = [];
  for (const [i, name] of names.entries()) {
    const folder = path.join(host.data, `contract-${i}`);
    await mkdir(folder);
    await host.pick(folder);
    const failure = await host.browser.executeAsync(
      (i, root, done) => {
        const { NativeStorage, storageContract } = window.vcmCore;
        storageContract[i].run(new NativeStorage(root)).then(
          () => done(null),
          (error) => done(String(error?.message ?? error)),
        );
      },
      i,
      folder,
    );
    if (failure) failures.push(`${name}: ${failure}`);
  }
  assert.deepEqual(failures, []);
});
