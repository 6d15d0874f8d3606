// The repository over the host's file commands: what the page saves is on
// disk byte for byte, and a change made behind its back is refused.
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { coreBundle } from './core-bundle.mjs';
import { startHost } from './harness.mjs';

let host;
before(async () => {
  const code = await coreBundle();
  host = await startHost();
  await host.browser.execute(code);
});
after(async () => {
  await host?.stop();
});

test('a case round-trips through the real host and conflicts are refused', async () => {
  const root = host.data;
  const photo = Array.from({ length: 3000 }, (_, i) => (i * 13) & 255);
  const saved = await host.browser.executeAsync(
    (r, bytes, done) => {
      const { CaseRepository, NativeStorage, newCaseRecord, newCaseWindow, toJsonText } =
        window.vcmCore;
      const repo = new CaseRepository(new NativeStorage(r));
      (async () => {
        const settings = await repo.initialize('晨光窗簾行');
        const id = await repo.nextCaseId('SUN', new Date(2026, 8, 1));
        const record = newCaseRecord({
          id,
          customerId: 'c-1',
          title: '王公館客廳',
          windows: [newCaseWindow({ code: 'W1', name: '落地窗', room: '客廳' })],
        });
        const entry = await repo.saveCase(record, '王小明', null);
        const photoPath = await repo.writeCaseFile(
          entry.folder,
          'photos',
          '客廳 窗.jpg',
          new Uint8Array(bytes),
        );
        const second = await repo.writeCaseFile(
          entry.folder,
          'photos',
          '客廳 窗.jpg',
          new Uint8Array(bytes),
        );
        const listed = await repo.listCases();
        done({
          folder: entry.folder,
          settingsText: toJsonText(settings),
          caseText: toJsonText(entry.record),
          record: entry.record,
          photoPath,
          second,
          listed: listed.map((e) => [e.folder, e.record.id]),
          back: Array.from((await repo.readCaseFile(entry.folder, photoPath)) ?? []),
        });
      })().catch((e) => done({ failure: `${e.name}: ${e.message}` }));
    },
    root,
    photo,
  );
  assert.equal(saved.failure, undefined, saved.failure);

  const disk = (p) => readFile(path.join(root, p));
  assert.equal((await disk('settings.json')).toString('utf8'), saved.settingsText);
  const caseFile = `cases/${saved.folder}/case.json`;
  assert.equal((await disk(caseFile)).toString('utf8'), saved.caseText);
  assert.deepEqual([...(await disk(`cases/${saved.folder}/${saved.photoPath}`))], photo);
  assert.notEqual(saved.second, saved.photoPath);
  assert.deepEqual(saved.back, photo);
  assert.deepEqual(saved.listed, [[saved.folder, saved.record.id]]);
  for (const name of ['customers.json', 'order-library.json']) {
    assert.match((await disk(name)).toString('utf8'), /^\{\n {2}"schemaVersion": 1,[\s\S]*\}\n$/);
  }

  // Another computer saves the case later; our stale copy must not win.
  const theirs = {
    ...saved.record,
    title: '另一台電腦的版本',
    updatedAt: '2099-01-01T00:00:00.000Z',
  };
  const theirText = `${JSON.stringify(theirs, null, 2)}\n`;
  await writeFile(path.join(root, caseFile), theirText);
  const refused = await host.browser.executeAsync(
    (r, record, done) => {
      const { CaseRepository, NativeStorage } = window.vcmCore;
      const repo = new CaseRepository(new NativeStorage(r));
      repo
        .saveCase({ ...record, title: '過期的修改' }, '王小明', record.updatedAt)
        .then(() => done({ saved: true }))
        .catch((e) => done({ code: e.code, message: e.message }));
    },
    root,
    saved.record,
  );
  assert.equal(refused.code, 'conflict');
  assert.match(refused.message, new RegExp(saved.record.id));
  assert.equal((await disk(caseFile)).toString('utf8'), theirText);
});
