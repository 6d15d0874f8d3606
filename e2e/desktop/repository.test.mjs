// The repository over the host's file commands: what the page saves is on
// disk byte for byte, and a change made behind its back is refused.
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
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

test('a folder of many cases lists through the host, damaged ones set aside and named', async () => {
  const root = path.join(host.home, 'many');
  await host.pick(root);
  const folder = (n) => `VSC-20260901-${String(n).padStart(4, '0')}`;
  // Enough cases that the host reads them in several calls.
  for (let n = 1; n <= 250; n++) {
    const record = {
      id: folder(n),
      title: `案件 ${n}`,
      windows: [],
      windowOrderItems: [],
      attachments: [],
      updatedAt: new Date(Date.UTC(2026, 8, 1, 0, 0, n)).toISOString(),
    };
    await mkdir(path.join(root, 'cases', folder(n)), { recursive: true });
    await writeFile(path.join(root, 'cases', folder(n), 'case.json'), JSON.stringify(record));
  }
  await mkdir(path.join(root, 'cases', 'notes'));
  const scan = () =>
    host.browser.executeAsync((r, done) => {
      const { CaseRepository, NativeStorage } = window.vcmCore;
      new CaseRepository(new NativeStorage(r))
        .scanCases()
        .then(({ cases, unreadable }) =>
          done({
            ids: cases.map((e) => e.record.id),
            unreadable: unreadable.map((u) => [u.folder, u.message]),
          }),
        )
        .catch((e) => done({ code: e.code, message: e.message }));
    }, root);

  await writeFile(path.join(root, 'cases', folder(240), 'case.json'), '{');
  await writeFile(path.join(root, 'cases', folder(180), 'case.json'), '[]');
  const scanned = await scan();
  assert.equal(scanned.message, undefined, scanned.message);
  assert.deepEqual(scanned.unreadable, [
    [folder(180), `${folder(180)}/case.json 不是合法的 JSON，可能是同步到一半或被手動改壞`],
    [folder(240), `${folder(240)}/case.json 不是合法的 JSON，可能是同步到一半或被手動改壞`],
  ]);
  const expected = Array.from({ length: 250 }, (_, i) => folder(250 - i)).filter(
    (id) => id !== folder(180) && id !== folder(240),
  );
  assert.deepEqual(scanned.ids, expected);
  assert.equal(await readFile(path.join(root, 'cases', folder(240), 'case.json'), 'utf8'), '{');
});

test('through the host: a stale customer copy is refused, and customers.json mid-swap is waited for, never recreated', async () => {
  const root = path.join(host.home, 'synced');
  await mkdir(root);
  await host.pick(root);
  const result = await host.browser.executeAsync((r, done) => {
    const { CaseRepository, NativeStorage, newCustomer } = window.vcmCore;
    const storage = new NativeStorage(r);
    const repo = new CaseRepository(storage);
    const failure = (promise) =>
      promise.then(
        () => null,
        (e) => ({ code: e.code, message: e.message }),
      );
    (async () => {
      await repo.initialize('晨光窗簾行');
      const wang = await repo.upsertCustomer(newCustomer({ name: '王小姐' }));
      await repo.upsertCustomer(newCustomer({ name: '林先生' }));
      await repo.upsertCustomer({ ...wang, note: '只能週末丈量' });
      const stale = await failure(repo.upsertCustomer({ ...wang, email: 'wang@example.com' }));

      // A sync engine's swap: the file gone, the new version renamed in while the save waits.
      const brought = await storage.readText('customers.json');
      await storage.remove('customers.json');
      const waiting = new CaseRepository(storage, undefined, () =>
        storage.writeText('customers.json', brought),
      );
      await waiting.upsertCustomer(newCustomer({ name: '陳太太' }));
      const afterSwap = (await repo.loadCustomers()).customers.map((c) => [c.name, c.note]);

      await storage.remove('customers.json');
      const gone = await failure(
        new CaseRepository(storage, undefined, async () => {}).upsertCustomer(
          newCustomer({ name: '黃先生' }),
        ),
      );
      return { stale, afterSwap, gone, recreated: await storage.exists('customers.json') };
    })().then(done, (e) => done({ error: String(e) }));
  }, root);
  assert.equal(result.error, undefined, result.error);
  assert.deepEqual(result.stale, {
    code: 'conflict',
    message: '客戶資料已被其他裝置修改，請重新載入',
  });
  assert.deepEqual(result.afterSwap, [
    ['王小姐', '只能週末丈量'],
    ['林先生', ''],
    ['陳太太', ''],
  ]);
  assert.match(result.gone.message, /^customers\.json 不在資料夾中，尚未儲存/);
  assert.equal(result.recreated, false);
});

test('through the host: a case moved to another customer takes its folder and files along; a stale move renames nothing', async () => {
  const root = path.join(host.home, 'moving');
  await mkdir(root);
  await host.pick(root);
  const photo = Array.from({ length: 2048 }, (_, i) => (i * 7) & 255);
  const moved = await host.browser.executeAsync(
    (r, bytes, done) => {
      const { CaseRepository, NativeStorage, newCaseRecord, newCustomer } = window.vcmCore;
      const repo = new CaseRepository(new NativeStorage(r));
      (async () => {
        await repo.initialize('晨光窗簾行');
        const wang = await repo.upsertCustomer(newCustomer({ name: '王小姐' }));
        const lee = await repo.upsertCustomer(newCustomer({ name: '李 先生' }));
        const id = await repo.nextCaseId('SUN', new Date(2026, 8, 1));
        const first = await repo.saveCase(
          newCaseRecord({ id, customerId: wang.id, title: '王公館客廳' }),
          wang.name,
          null,
        );
        const photoPath = await repo.writeCaseFile(
          first.folder,
          'photos',
          '客廳.jpg',
          new Uint8Array(bytes),
        );
        const attachment = await repo.writeCaseFile(
          first.folder,
          'attachments',
          '平面圖.pdf',
          new Uint8Array([37, 80, 68, 70]),
        );
        const second = await repo.saveCase(
          { ...first.record, customerId: lee.id },
          '',
          first.record.updatedAt,
        );
        const loaded = await repo.loadCase(id);
        return {
          wang: wang.id,
          lee: lee.id,
          before: first.folder,
          after: second.folder,
          renameFailure: second.renameFailure ?? null,
          record: second.record,
          loadedFolder: loaded?.folder,
          photoPath,
          attachment,
        };
      })().then(done, (e) => done({ error: `${e.name}: ${e.message}` }));
    },
    root,
    photo,
  );
  assert.equal(moved.error, undefined, moved.error);
  assert.match(moved.before, /^SUN-20260901-0001_王小姐$/);
  assert.equal(moved.after, 'SUN-20260901-0001_李先生');
  assert.equal(moved.renameFailure, null);
  assert.equal(moved.loadedFolder, moved.after);

  const disk = (p) => readFile(path.join(root, p));
  assert.deepEqual(await readdir(path.join(root, 'cases')), [moved.after]);
  const caseFile = `cases/${moved.after}/case.json`;
  assert.equal(JSON.parse((await disk(caseFile)).toString('utf8')).customerId, moved.lee);
  assert.deepEqual([...(await disk(`cases/${moved.after}/${moved.photoPath}`))], photo);
  assert.deepEqual([...(await disk(`cases/${moved.after}/${moved.attachment}`))], [37, 80, 68, 70]);

  // Another computer saves the case after we read it; moving it back with our stale copy is
  // refused, and the folder keeps its name and their case.json.
  const theirText = `${JSON.stringify(
    { ...moved.record, title: '另一台電腦的版本', updatedAt: '2099-01-01T00:00:00.000Z' },
    null,
    2,
  )}\n`;
  await writeFile(path.join(root, caseFile), theirText);
  const refused = await host.browser.executeAsync(
    (r, record, wang, done) => {
      const { CaseRepository, NativeStorage } = window.vcmCore;
      new CaseRepository(new NativeStorage(r))
        .saveCase({ ...record, customerId: wang }, '', record.updatedAt)
        .then(() => done({ saved: true }))
        .catch((e) => done({ code: e.code, message: e.message }));
    },
    root,
    moved.record,
    moved.wang,
  );
  assert.deepEqual(refused, {
    code: 'conflict',
    message: `案件 ${moved.record.id} 已被其他裝置修改，請重新載入後再存`,
  });
  assert.deepEqual(await readdir(path.join(root, 'cases')), [moved.after]);
  assert.equal((await disk(caseFile)).toString('utf8'), theirText);
});

test('through the host: merging moves every case and folder to the customer kept, then drops the other', async () => {
  const root = path.join(host.home, 'merging');
  await mkdir(root);
  await host.pick(root);
  const result = await host.browser.executeAsync((r, done) => {
    const { CaseRepository, NativeStorage, newCaseRecord, newCustomer } = window.vcmCore;
    const repo = new CaseRepository(new NativeStorage(r));
    (async () => {
      await repo.initialize('晨光窗簾行');
      const duplicate = await repo.upsertCustomer(newCustomer({ name: '王小姐' }));
      const kept = await repo.upsertCustomer(newCustomer({ name: '王美麗' }));
      for (const [n, owner] of [
        [1, duplicate],
        [2, kept],
        [3, duplicate],
      ]) {
        const id = `SUN-20260901-000${n}`;
        const entry = await repo.saveCase(
          newCaseRecord({ id, customerId: owner.id, title: `案件 ${n}` }),
          owner.name,
          null,
        );
        await repo.writeCaseFile(entry.folder, 'photos', `${n}.jpg`, new Uint8Array([n]));
      }
      const merge = await repo.mergeCustomer(duplicate.id, kept.id, duplicate.updatedAt);
      const book = await repo.loadCustomers();
      return {
        kept: kept.id,
        moved: merge.moved.map((entry) => entry.folder),
        book: book.customers.map((customer) => customer.name),
      };
    })().then(done, (e) => done({ error: `${e.name}: ${e.message}` }));
  }, root);
  assert.equal(result.error, undefined, result.error);
  assert.deepEqual(result.moved.sort(), ['SUN-20260901-0001_王美麗', 'SUN-20260901-0003_王美麗']);
  assert.deepEqual(result.book, ['王美麗']);
  const folders = await readdir(path.join(root, 'cases'));
  assert.deepEqual(folders.sort(), [
    'SUN-20260901-0001_王美麗',
    'SUN-20260901-0002_王美麗',
    'SUN-20260901-0003_王美麗',
  ]);
  for (const [i, folder] of folders.sort().entries()) {
    const record = JSON.parse(
      await readFile(path.join(root, 'cases', folder, 'case.json'), 'utf8'),
    );
    assert.equal(record.customerId, result.kept);
    assert.deepEqual(
      [...(await readFile(path.join(root, 'cases', folder, 'photos', `${i + 1}.jpg`)))],
      [i + 1],
    );
  }
  const book = JSON.parse(await readFile(path.join(root, 'customers.json'), 'utf8'));
  assert.deepEqual(
    book.customers.map((customer) => customer.name),
    ['王美麗'],
  );
});
