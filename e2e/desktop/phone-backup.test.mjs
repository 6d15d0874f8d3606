// A phone's backup taken into a desktop folder through the real program: the backup is made by
// the page's own code over an in-memory folder (as the phone keeps it), imported over the host's
// file commands, and what the import left is read back from the disk.
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import {
  caseId,
  caseRecord,
  customer,
  readJson,
  snapshot,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { startHostWithCore } from './core-bundle.mjs';

const phoneCase = 'PH-20260915-0001';
const photo = Array.from({ length: 40_000 }, (_, i) => (i * 13) & 255);
const pdf = [...Buffer.from('%PDF-1.4 估價單')];

let host;
before(async () => {
  host = await startHostWithCore();
});
after(async () => {
  await host?.stop();
});

// The phone's folder, backed up into the page's `phoneZip`: 王小姐 (the desktop's customer, by
// name and phone) with a case holding windows, a photo and an attachment; 陳先生 with a case
// whose number the desktop folder has.
function makePhoneBackup() {
  return host.browser.executeAsync(
    (photoBytes, pdfBytes, existingId, wangPhone, done) => {
      const {
        CaseRepository,
        MemoryStorage,
        makeBackup,
        newCaseRecord,
        newCaseWindow,
        newCustomer,
      } = window.vcmCore;
      (async () => {
        const repo = new CaseRepository(new MemoryStorage(), () => '2026-09-15T02:00:00.000Z');
        await repo.initialize('手機');
        const wang = await repo.upsertCustomer(newCustomer({ name: '王小姐', phone: wangPhone }));
        const chen = await repo.upsertCustomer(newCustomer({ name: '陳先生', phone: '0988' }));
        const window1 = newCaseWindow({ code: 'W01', room: '主臥', widthCm: 180, heightCm: 220 });
        const window2 = newCaseWindow({ code: 'W02', room: '主臥', widthCm: 90, heightCm: 150 });
        const record = newCaseRecord(
          {
            id: 'PH-20260915-0001',
            customerId: wang.id,
            title: '主臥',
            windows: [window1, window2],
          },
          '2026-09-15T02:00:00.000Z',
        );
        const entry = await repo.saveCase(record, wang.name, null);
        const written = [];
        for (const [folder, name, bytes] of [
          ['photos', '主臥 窗.jpg', photoBytes],
          ['attachments', '估價單.pdf', pdfBytes],
        ]) {
          written.push(await repo.writeCaseFile(entry.folder, folder, name, new Uint8Array(bytes)));
        }
        const [photoPath, attachmentPath] = written;
        const file = { note: '', createdAt: record.createdAt };
        const photo = {
          ...file,
          id: 'p1',
          relativePath: photoPath,
          fileName: '主臥 窗.jpg',
          mimeType: 'image/jpeg',
          size: photoBytes.length,
          category: 'front',
          width: 0,
          height: 0,
        };
        const saved = await repo.saveCase(
          {
            ...entry.record,
            windows: [{ ...window1, photos: [photo] }, window2],
            attachments: [
              {
                ...file,
                id: 'a1',
                relativePath: attachmentPath,
                fileName: '估價單.pdf',
                mimeType: 'application/pdf',
                size: pdfBytes.length,
              },
            ],
          },
          wang.name,
          entry.record.updatedAt,
        );
        await repo.saveCase(
          newCaseRecord({ id: existingId, customerId: chen.id, title: '手機上的同號案件' }),
          chen.name,
          null,
        );
        window.phoneZip = await makeBackup(repo.storage);
        done({ record: saved.record, folder: saved.folder, photoPath, attachmentPath });
      })().catch((e) => done({ failure: String(e.message) }));
    },
    photo,
    pdf,
    caseId,
    customer.phone,
  );
}

// The page's backup imported into the folder on disk, as the settings page's import does.
function importPhoneBackup(folder) {
  return host.browser.executeAsync((root, done) => {
    const {
      CaseRepository,
      NativeStorage,
      applyBackupImport,
      planBackupImport,
      previewLegacyImport,
    } = window.vcmCore;
    const repo = new CaseRepository(new NativeStorage(root));
    (async () => {
      const plan = planBackupImport(window.phoneZip);
      const preview = await previewLegacyImport(repo, plan);
      const result = await applyBackupImport(repo, plan);
      done({ preview, result });
    })().catch((e) => done({ failure: String(e.message) }));
  }, folder);
}

test('a phone backup brings its new case with photo and attachment into the folder on disk', async () => {
  const folder = path.join(host.home, 'shop');
  await writeSetUpFolder(folder, { cases: [caseRecord()] });
  await host.pick(folder);
  const ownCase = path.join(folder, 'cases', `${caseId}_${customer.name}`);
  const ownBefore = await snapshot(ownCase);
  const homeBefore = await readdir(host.home);

  const phone = await makePhoneBackup();
  assert.equal(phone.failure, undefined, phone.failure);
  const first = await importPhoneBackup(folder);
  assert.equal(first.failure, undefined, first.failure);
  const skippedExisting = { id: caseId, reason: '案號已存在，未覆蓋' };
  assert.deepEqual(first.preview, {
    customersNew: 1,
    customersMatched: 1,
    casesToCreate: 1,
    skipped: [skippedExisting],
  });
  assert.deepEqual(first.result, {
    customersCreated: 1,
    customersMatched: 1,
    casesCreated: 1,
    casesSkipped: [skippedExisting],
  });

  const created = path.join(folder, 'cases', phone.folder);
  assert.equal(phone.folder, `${phoneCase}_王小姐`);
  assert.deepEqual(await readJson(path.join(created, 'case.json')), {
    ...phone.record,
    customerId: customer.id,
  });
  assert.deepEqual([...(await readFile(path.join(created, phone.photoPath)))], photo);
  assert.deepEqual([...(await readFile(path.join(created, phone.attachmentPath)))], pdf);
  const book = (await readJson(path.join(folder, 'customers.json'))).customers;
  assert.deepEqual(
    book.map((c) => [c.id === customer.id ? 'c-wang' : 'new', c.name, c.phone]),
    [
      ['c-wang', '王小姐', customer.phone],
      ['new', '陳先生', '0988'],
    ],
  );
  assert.deepEqual(await snapshot(ownCase), ownBefore, 'the existing case is untouched');
  assert.deepEqual(await readdir(host.home), homeBefore, 'nothing written beside the folder');

  // The same backup again: everything is there already.
  const whole = await snapshot(folder);
  const second = await importPhoneBackup(folder);
  assert.equal(second.failure, undefined, second.failure);
  assert.deepEqual(second.result, {
    customersCreated: 0,
    customersMatched: 2,
    casesCreated: 0,
    casesSkipped: [{ id: phoneCase, reason: '案號已存在，未覆蓋' }, skippedExisting],
  });
  assert.deepEqual(await snapshot(folder), whole, 'nothing written the second time');
});
