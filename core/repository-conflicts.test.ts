// The copies a sync engine leaves beside the folder's documents, as the repository finds,
// reads and removes them.
import { describe, expect, test } from 'vitest';
import { newCaseRecord } from './builders';
import { CaseRepository, toJsonText } from './repository';
import { type FolderStorage, StorageError } from './storage/folder-storage';
import { MemoryStorage } from './storage/memory-storage';

const stamp = '2026-09-10T02:00:00.000Z';
const syncthingCopy = 'case.sync-conflict-20260919-101530-ABCDEF7.json';
const dropboxCopy = "case (店面's conflicted copy 2026-09-19).json";

// A storage that lists one folder at a time only, as a backend without the batched listing.
function oneByOneStorage(): MemoryStorage {
  const storage = new MemoryStorage();
  (storage as FolderStorage).listFilesMany = undefined;
  return storage;
}

// Lists in one call, one folder failing as the host fails a folder it may not read.
class LockedListingStorage extends MemoryStorage {
  override listFilesMany(paths: readonly string[]): Promise<string[]>[] {
    return super
      .listFilesMany(paths)
      .map((list, i) =>
        paths[i]?.includes('-0002')
          ? Promise.reject(new StorageError('Permission denied (os error 13)'))
          : list,
      );
  }
}

async function folderWithCases(storage: MemoryStorage) {
  const repository = new CaseRepository(storage, () => stamp);
  const folders: string[] = [];
  for (const n of [1, 2, 3]) {
    const id = `VSC-20260910-000${n}`;
    const entry = await repository.saveCase(
      newCaseRecord({ id, customerId: 'c1', title: `案件 ${n}` }, stamp),
      '王小姐',
      null,
    );
    folders.push(entry.folder);
  }
  return { repository, folders };
}

describe('listCases', () => {
  test.each([
    ['batched listing', () => new MemoryStorage()],
    ['one folder at a time', oneByOneStorage],
  ])('marks the cases whose folders hold conflict copies (%s)', async (_label, make) => {
    const storage = make();
    const { repository, folders } = await folderWithCases(storage);
    const [first, , third] = folders as [string, string, string];
    await storage.writeText(`cases/${first}/${syncthingCopy}`, '{}');
    await storage.writeText(`cases/${first}/${dropboxCopy}`, '{}');
    await storage.writeText(`cases/${third}/photos/${syncthingCopy}`, '');
    await storage.writeText(`cases/${third}/notes.txt`, '');

    const listed = await repository.listCases();
    const byFolder = new Map(listed.map((entry) => [entry.folder, entry]));
    expect(byFolder.get(first)?.conflicts).toEqual([
      {
        fileName: dropboxCopy,
        original: 'case.json',
        time: '2026/09/19',
        computer: '店面',
        newerFrom: null,
      },
      {
        fileName: syncthingCopy,
        original: 'case.json',
        time: '2026/09/19 10:15:30',
        computer: null,
        newerFrom: 'ABCDEF7',
      },
    ]);
    // No field at all where there is nothing, so a case without copies looks as it always did.
    expect(byFolder.get(third)).not.toHaveProperty('conflicts');
    expect(listed).toHaveLength(3);
  });

  test('a case folder that cannot be listed still loads its case', async () => {
    const storage = new LockedListingStorage();
    const { repository, folders } = await folderWithCases(storage);
    await storage.writeText(`cases/${folders[1]}/${syncthingCopy}`, '{}');
    const listed = await repository.listCases();
    expect(listed.map((entry) => entry.record.id).sort()).toEqual([
      'VSC-20260910-0001',
      'VSC-20260910-0002',
      'VSC-20260910-0003',
    ]);
    expect(listed.every((entry) => entry.conflicts === undefined)).toBe(true);
  });
});

test.each([
  ['batched listing', () => new MemoryStorage(), true],
  ['one folder at a time', oneByOneStorage, false],
])(
  'listDocumentConflicts finds copies of the three shared documents (%s)',
  async (_l, make, seen) => {
    const storage = make();
    for (const name of [
      'settings.json',
      'settings.sync-conflict-20260919-101530-ABCDEF7.json',
      'customers (conflicted copy 2026-09-19 101530).json',
      'order-library-DESKTOP-4F2K9.json',
      'logo (conflicted copy 2026-09-19).png',
      'notes.sync-conflict-20260919-101530-ABCDEF7.json',
    ]) {
      await storage.writeText(name, '{}');
    }
    const found = await new CaseRepository(storage).listDocumentConflicts();
    expect(found.map((copy) => [copy.original, copy.fileName])).toEqual(
      seen
        ? [
            ['settings.json', 'settings.sync-conflict-20260919-101530-ABCDEF7.json'],
            ['customers.json', 'customers (conflicted copy 2026-09-19 101530).json'],
            ['order-library.json', 'order-library-DESKTOP-4F2K9.json'],
          ]
        : [],
    );
  },
);

describe('a conflict copy of case.json', () => {
  test('reads as a case record, and a damaged one is named', async () => {
    const storage = new MemoryStorage();
    const { repository, folders } = await folderWithCases(storage);
    const folder = folders[0] as string;
    const theirs = newCaseRecord({ id: 'VSC-20260910-0001', customerId: 'c1', title: '改' }, stamp);
    await storage.writeText(`cases/${folder}/${syncthingCopy}`, toJsonText(theirs));
    await storage.writeText(`cases/${folder}/${dropboxCopy}`, '{"id": ');

    expect(await repository.readCaseConflictCopy(folder, syncthingCopy)).toEqual(theirs);
    expect(await repository.readCaseConflictCopy(folder, 'case 2.json')).toBeNull();
    await expect(repository.readCaseConflictCopy(folder, dropboxCopy)).rejects.toMatchObject({
      message: `${folder}/${dropboxCopy} 不是合法的 JSON，可能是同步到一半或被手動改壞`,
    });
  });

  test('is removed on its own; case.json and other names are refused and stay', async () => {
    const storage = new MemoryStorage();
    const { repository, folders } = await folderWithCases(storage);
    const folder = folders[0] as string;
    await storage.writeText(`cases/${folder}/${syncthingCopy}`, '{}');
    await storage.writeText(`cases/${folder}/notes.json`, '{}');

    await repository.removeCaseConflictCopy(folder, syncthingCopy);
    expect(await storage.listFiles(`cases/${folder}`)).toEqual(['case.json', 'notes.json']);
    for (const name of ['case.json', 'notes.json', `photos/${syncthingCopy}`]) {
      await expect(repository.removeCaseConflictCopy(folder, name)).rejects.toMatchObject({
        code: 'invalid-path',
      });
    }
    expect(await storage.listFiles(`cases/${folder}`)).toEqual(['case.json', 'notes.json']);
  });
});
