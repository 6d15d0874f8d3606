import { unzipSync, zipSync } from 'fflate';
import { describe, expect, test } from 'vitest';
import {
  applyBackupImport,
  backupFolderName,
  badEntryMessage,
  folderFiles,
  makeBackup,
  maxBackupEntries,
  notBackupMessage,
  planBackupImport,
  restoreBackup,
  setUpFolderMessage,
  tooLargeMessage,
  unreadableCase,
} from './backup';
import { newCaseRecord, newCaseWindow, newCustomer } from './builders';
import { numberExists, previewLegacyImport, unusableNumber } from './legacy-import';
import type { CasePhoto } from './records';
import { CaseRepository } from './repository';
import { StorageError } from './storage/folder-storage';
import { MemoryStorage } from './storage/memory-storage';

const clock = () => '2026-09-01T02:00:00.000Z';
const jpg = Uint8Array.from({ length: 3000 }, (_, i) => (i * 7) & 255);
const pdf = new TextEncoder().encode('%PDF-1.4 報價單');

// Bytes as plain arrays: the test's text encoder and the zip library make arrays of different
// realms, which would not compare equal.
const plain = (bytes: Uint8Array | null) => (bytes ? Array.from(bytes) : null);

async function contents(
  storage: MemoryStorage,
  folder = '',
): Promise<Map<string, number[] | null>> {
  const files = new Map<string, number[] | null>();
  for (const path of await folderFiles(storage, folder)) {
    files.set(path, plain(await storage.readBytes(path)));
  }
  return files;
}

async function setUp(storage = new MemoryStorage(), now = clock) {
  const repo = new CaseRepository(storage, now);
  await repo.initialize('晨光窗簾行');
  return { storage, repo };
}

// A phone's folder: 王小姐 with a case holding a photo, an attachment and a conflict copy of its
// case.json; 李先生 with a case whose number the desktop folder has too; a second 王小姐 with
// another phone; a broken case.json; and a number no folder name can carry.
async function phoneFolder() {
  const { storage, repo } = await setUp();
  const wang = await repo.upsertCustomer(newCustomer({ name: '王小姐', phone: '0912-345-678' }));
  const lee = await repo.upsertCustomer(newCustomer({ name: '李先生', phone: '' }));
  await repo.upsertCustomer(newCustomer({ name: '王小姐', phone: '0933-000-111' }));
  const window = newCaseWindow({ code: 'W01', name: '落地窗', room: '客廳' });
  const first = await repo.saveCase(
    newCaseRecord({
      id: 'PH-20260901-0001',
      customerId: wang.id,
      title: '王宅',
      windows: [window],
    }),
    wang.name,
    null,
  );
  const photoPath = await repo.writeCaseFile(first.folder, 'photos', '客廳 窗.jpg', jpg);
  const attachmentPath = await repo.writeCaseFile(first.folder, 'attachments', '報價單.pdf', pdf);
  const photo = { id: 'p1', relativePath: photoPath, fileName: '客廳 窗.jpg' } as CasePhoto;
  const attachment = { ...photo, id: 'a1', relativePath: attachmentPath, fileName: '報價單.pdf' };
  const saved = await repo.saveCase(
    {
      ...first.record,
      windows: [{ ...window, photos: [photo] }],
      attachments: [attachment],
    },
    wang.name,
    first.record.updatedAt,
  );
  await storage.writeText(`cases/${first.folder}/case (conflicted copy 2026-08-19).json`, '{}');
  await repo.saveCase(
    newCaseRecord({ id: 'PH-20260901-0002', customerId: lee.id, title: '李宅' }),
    lee.name,
    null,
  );
  await storage.writeText('cases/PH-20260901-0003_壞掉/case.json', '{"id": ');
  await storage.writeText(
    'cases/A_B/case.json',
    JSON.stringify(newCaseRecord({ id: 'A_B', customerId: lee.id, title: '底線' })),
  );
  return { storage, saved: saved.record, folder: first.folder, wang };
}

describe('makeBackup and restoreBackup', () => {
  test('a restored folder holds the same files, byte for byte, Chinese names and all', async () => {
    const { storage } = await phoneFolder();
    const counts: [number, number][] = [];
    const zip = await makeBackup(storage, (done, total) => counts.push([done, total]));
    const files = await contents(storage);
    expect(counts).toHaveLength(files.size);
    expect(counts.at(-1)).toEqual([files.size, files.size]);

    const target = new MemoryStorage();
    await restoreBackup(target, zip);
    expect(await contents(target)).toEqual(files);
    expect([...(await contents(target)).keys()]).toContain(
      'cases/PH-20260901-0001_王小姐/photos/客廳 窗.jpg',
    );
  });

  test('entries sit in one folder, UTF-8 named, pictures and PDFs stored and text deflated', async () => {
    const { storage } = await phoneFolder();
    const zip = await makeBackup(storage);
    const entries = centralDirectory(zip);
    expect(entries.length).toBe((await folderFiles(storage)).length);
    for (const { name, utf8, method } of entries) {
      expect(name.startsWith(`${backupFolderName}/`)).toBe(true);
      expect(utf8).toBe(true);
      expect(method).toBe(/\.(jpg|pdf)$/.test(name) ? 0 : 8);
    }
  });

  test('a folder not set up has nothing to back up', async () => {
    await expect(makeBackup(new MemoryStorage())).rejects.toThrow('資料夾尚未設定');
  });

  const settings = new TextEncoder().encode('{}');
  // Stored, so that a size declared past the deflate ratio still reads as a zip.
  const withSettings = (extra: Record<string, Uint8Array>) =>
    zipSync({ [`${backupFolderName}/settings.json`]: settings, ...extra }, { level: 0 });
  const refusals: [string, () => Uint8Array, string][] = [
    ['not a zip', () => new TextEncoder().encode('not a zip at all'), notBackupMessage],
    ['no bytes', () => new Uint8Array(), notBackupMessage],
    ['an empty zip', () => zipSync({}), notBackupMessage],
    [
      'a zip without settings.json',
      () => zipSync({ [`${backupFolderName}/customers.json`]: settings }),
      notBackupMessage,
    ],
    [
      'two top folders with settings',
      () => zipSync({ 'a/settings.json': settings, 'b/settings.json': settings }),
      notBackupMessage,
    ],
    ['an entry climbing out', () => withSettings({ '../x': settings }), badEntryMessage('../x')],
    [
      'an entry climbing out of the top folder',
      () => withSettings({ [`${backupFolderName}/../../x`]: settings }),
      badEntryMessage(`${backupFolderName}/../../x`),
    ],
    ['an absolute path', () => withSettings({ '/etc/x': settings }), badEntryMessage('/etc/x')],
    ['a drive', () => withSettings({ 'C:/x': settings }), badEntryMessage('C:/x')],
    [
      'a backslash',
      () => withSettings({ [`${backupFolderName}/a\\..\\..\\x`]: settings }),
      badEntryMessage(`${backupFolderName}/a\\..\\..\\x`),
    ],
    [
      'a NUL',
      () => withSettings({ [`${backupFolderName}/a\0.jpg`]: settings }),
      badEntryMessage(`${backupFolderName}/a\0.jpg`),
    ],
    [
      'sizes past the bound',
      () => declaringSizes(withSettings({ a: jpg, b: jpg }), 0x7fffffff),
      tooLargeMessage,
    ],
  ];

  test.each(refusals)(
    'a zip that is %s is refused, and nothing is written',
    async (_case, zip, message) => {
      const target = new MemoryStorage();
      await target.writeText('cases/leftover/case.json', '{}');
      const before = await contents(target);
      await expect(restoreBackup(target, zip())).rejects.toThrow(message);
      expect(await contents(target)).toEqual(before);
    },
  );

  test.each(refusals)('a zip that is %s is refused for import too', (_case, zip, message) => {
    expect(() => planBackupImport(zip())).toThrow(message);
  });

  test.each([
    [maxBackupEntries, 'is read', null],
    [maxBackupEntries + 1, 'is refused', tooLargeMessage],
  ])('a zip listing %i entries %s', (count, _outcome, message) => {
    const zip = withEntries(zipSync({ 'settings.json': settings }, { level: 0 }), count);
    if (message) expect(() => planBackupImport(zip)).toThrow(message);
    else expect(planBackupImport(zip).cases).toEqual([]);
  });

  test('a set-up folder is refused', async () => {
    const { storage } = await phoneFolder();
    const zip = await makeBackup(storage);
    const { storage: target } = await setUp();
    const before = await contents(target);
    await expect(restoreBackup(target, zip)).rejects.toThrow(setUpFolderMessage);
    expect(await contents(target)).toEqual(before);
  });

  test('a zip of the folder itself, without the top folder, and a packer’s extras', async () => {
    const zip = zipSync({ 'settings.json': settings, '__MACOSX/._x': settings, cases: {} });
    const target = new MemoryStorage();
    await restoreBackup(target, zip);
    expect([...(await contents(target)).keys()]).toEqual(['settings.json', '__MACOSX/._x']);
    const nested = zipSync({ 'x/settings.json': settings, '__MACOSX/x/._a': settings });
    const other = new MemoryStorage();
    await restoreBackup(other, nested);
    expect([...(await contents(other)).keys()]).toEqual(['settings.json']);
  });

  test.each([1, 4, 9])(
    'a restore cut short after %i files leaves the folder not set up, and runs again',
    async (written) => {
      const { storage } = await phoneFolder();
      const zip = await makeBackup(storage);
      const target = new MemoryStorage();
      const write = target.writeBytes.bind(target);
      let left = written;
      target.writeBytes = (path, bytes) =>
        left-- > 0 ? write(path, bytes) : Promise.reject(new StorageError('磁碟已滿', 'io'));
      await expect(restoreBackup(target, zip)).rejects.toThrow('磁碟已滿');
      expect((await contents(target)).size).toBe(written);
      expect(await target.exists('settings.json')).toBe(false);
      target.writeBytes = write;
      await restoreBackup(target, zip);
      expect(await contents(target)).toEqual(await contents(storage));
    },
  );
});

describe('a phone backup taken into a desktop folder', () => {
  async function desktopFolder() {
    // A later clock than the phone's: an imported case keeps its own stamp.
    const { storage, repo } = await setUp(new MemoryStorage(), () => '2026-10-01T02:00:00.000Z');
    const wang = await repo.upsertCustomer(newCustomer({ name: '王小姐', phone: '0912-345-678' }));
    const own = await repo.saveCase(
      newCaseRecord({ id: 'PH-20260901-0002', customerId: wang.id, title: '桌機的案件' }),
      wang.name,
      null,
    );
    return { storage, repo, wang, ownFolder: own.folder };
  }

  test('new cases come with their files; customers and numbers follow the legacy rules', async () => {
    const phone = await phoneFolder();
    const zip = await makeBackup(phone.storage);
    const { storage, repo, wang, ownFolder } = await desktopFolder();
    const ownFiles = await contents(storage, `cases/${ownFolder}`);
    const skipped = [
      { id: 'A_B', reason: unusableNumber },
      { id: 'PH-20260901-0003_壞掉', reason: unreadableCase },
      { id: 'PH-20260901-0002', reason: numberExists },
    ];

    const plan = planBackupImport(zip);
    expect(await previewLegacyImport(repo, plan)).toEqual({
      customersNew: 2,
      customersMatched: 1,
      casesToCreate: 1,
      skipped,
    });
    expect(await applyBackupImport(repo, plan)).toEqual({
      customersCreated: 2,
      customersMatched: 1,
      casesCreated: 1,
      casesSkipped: skipped,
    });

    const created = await repo.loadCase('PH-20260901-0001');
    expect(created?.record).toEqual({ ...phone.saved, customerId: wang.id });
    expect(created?.folder).toBe(phone.folder);
    const folder = `cases/${phone.folder}`;
    expect(await folderFiles(storage, folder)).toEqual([
      `${folder}/case.json`,
      `${folder}/attachments/報價單.pdf`,
      `${folder}/photos/客廳 窗.jpg`,
    ]);
    const files = [created?.record.windows[0]?.photos[0], created?.record.attachments[0]];
    const read = (path = '') => repo.readCaseFile(phone.folder, path).then(plain);
    expect(await Promise.all(files.map((file) => read(file?.relativePath)))).toEqual(
      [jpg, pdf].map(plain),
    );
    const book = (await repo.loadCustomers()).customers;
    expect(book.map((c) => [c.name, c.phone])).toEqual([
      ['王小姐', '0912-345-678'],
      ['李先生', ''],
      ['王小姐', '0933-000-111'],
    ]);
    expect(await contents(storage, `cases/${ownFolder}`)).toEqual(ownFiles);
    // New customers get ids of their own: the phone's could name another customer here.
    const phoneBook = (await new CaseRepository(phone.storage).loadCustomers()).customers;
    const phoneIds = new Set(phoneBook.map((c) => c.id));
    expect(book.filter((c) => phoneIds.has(c.id))).toEqual([]);

    // Again: everything is there already.
    const before = await contents(storage);
    expect(await applyBackupImport(repo, planBackupImport(zip))).toEqual({
      customersCreated: 0,
      customersMatched: 3,
      casesCreated: 0,
      casesSkipped: [
        skipped[0],
        skipped[1],
        { id: 'PH-20260901-0001', reason: numberExists },
        skipped[2],
      ],
    });
    expect(await contents(storage)).toEqual(before);
  });

  test('an import cut short by a failing file write is finished by the next, never left listed half', async () => {
    const phone = await phoneFolder();
    const zip = await makeBackup(phone.storage);
    const { storage, repo } = await desktopFolder();
    const write = storage.writeBytes.bind(storage);
    // The photo goes in, the attachment does not.
    storage.writeBytes = (path, bytes) =>
      path.endsWith('.pdf')
        ? Promise.reject(new StorageError('磁碟已滿', 'io'))
        : write(path, bytes);
    await expect(applyBackupImport(repo, planBackupImport(zip))).rejects.toThrow('磁碟已滿');
    expect(await repo.loadCase('PH-20260901-0001')).toBeNull();

    storage.writeBytes = write;
    const again = await applyBackupImport(repo, planBackupImport(zip));
    expect(again.casesCreated).toBe(1);
    const folder = `cases/${phone.folder}`;
    expect(await folderFiles(storage, folder)).toEqual([
      `${folder}/case.json`,
      `${folder}/attachments/報價單.pdf`,
      `${folder}/photos/客廳 窗.jpg`,
    ]);
  });

  test('the backup’s settings and order library stay out', async () => {
    const phone = await phoneFolder();
    const phoneRepo = new CaseRepository(phone.storage, clock);
    const library = await phoneRepo.loadOrderLibrary();
    await phoneRepo.saveOrderLibrary(
      [{ id: 'i1', name: '手機的品項' } as never],
      library.updatedAt,
    );
    const { storage, repo } = await desktopFolder();
    const settingsBefore = await storage.readText('settings.json');
    await applyBackupImport(repo, planBackupImport(await makeBackup(phone.storage)));
    expect((await repo.loadOrderLibrary()).items).toEqual([]);
    expect(await storage.readText('settings.json')).toBe(settingsBefore);
  });
});

// Each entry of the zip's central directory: its name, whether it is flagged UTF-8, its method.
function centralDirectory(zip: Uint8Array) {
  const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  let end = zip.length - 22;
  while (view.getUint32(end, true) !== 0x06054b50) end--;
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const entries: { name: string; utf8: boolean; method: number; at: number; end: number }[] = [];
  for (let i = 0; i < count; i++) {
    const nameLength = view.getUint16(at + 28, true);
    const extra = view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    entries.push({
      name: new TextDecoder().decode(zip.subarray(at + 46, at + 46 + nameLength)),
      utf8: (view.getUint16(at + 8, true) & 0x800) !== 0,
      method: view.getUint16(at + 10, true),
      at,
      end: at + 46 + nameLength + extra,
    });
    at += 46 + nameLength + extra;
  }
  return entries;
}

// The zip with every entry's unpacked size in its directory set to `size`: what a zip bomb claims.
function declaringSizes(zip: Uint8Array, size: number): Uint8Array {
  const copy = zip.slice();
  const view = new DataView(copy.buffer);
  for (const { at } of centralDirectory(copy)) view.setUint32(at + 24, size, true);
  // Still a zip fflate reads: the sizes are declared, not checked.
  unzipSync(copy, { filter: () => false });
  return copy;
}

// The zip's one entry listed `count` times in a zip64 directory, all pointing at the same data:
// a directory as long as a zip bomb's, without building its files.
function withEntries(zip: Uint8Array, count: number): Uint8Array {
  const [entry] = centralDirectory(zip);
  if (!entry) throw new Error('no entry');
  const record = zip.subarray(entry.at, entry.end);
  const start = entry.at;
  const end = start + record.length * count;
  const out = new Uint8Array(end + 56 + 20 + 22);
  out.set(zip.subarray(0, start));
  for (let i = 0; i < count; i++) out.set(record, start + i * record.length);
  const view = new DataView(out.buffer);
  const big = (at: number, value: number) => view.setBigUint64(at, BigInt(value), true);
  view.setUint32(end, 0x06064b50, true);
  big(end + 24, count);
  big(end + 32, count);
  big(end + 40, end - start);
  big(end + 48, start);
  view.setUint32(end + 56, 0x07064b50, true);
  big(end + 64, end);
  view.setUint32(end + 76, 0x06054b50, true);
  return out;
}
