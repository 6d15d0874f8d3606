// What every data-folder backend must do alike, as cases that run wherever the backend runs: in
// the unit tests, in a browser, inside the desktop program. Each case gets a fresh, empty data
// folder and throws when the backend breaks the contract. No test framework: it runs in pages.
import { type FolderStorage, isStorageError, type StorageErrorCode } from './folder-storage';

export type ContractCase = { name: string; run(storage: FolderStorage): Promise<void> };

function same(actual: unknown, expected: unknown, what: string): void {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

async function refused(work: () => Promise<unknown>, code: StorageErrorCode, what: string) {
  let outcome: unknown;
  try {
    outcome = await work();
  } catch (error) {
    if (isStorageError(error, code)) return;
    throw new Error(`${what}: expected a StorageError "${code}", got ${String(error)}`);
  }
  throw new Error(`${what}: expected a StorageError "${code}", got ${JSON.stringify(outcome)}`);
}

const bytesOf = (bytes: Uint8Array | null) => (bytes === null ? null : Array.from(bytes));
const doc = (updatedAt: string, note = '') => JSON.stringify({ updatedAt, note });

export const storageContract: ContractCase[] = [
  {
    name: 'reads back what it wrote, text and bytes, and nothing for what is not there',
    async run(storage) {
      const text = '{"name":"王小姐 🪟","note":"line\\nnext"}';
      await storage.writeText('customers.json', text);
      same(await storage.readText('customers.json'), text, 'text');
      const bytes = Uint8Array.from({ length: 256 }, (_, i) => i);
      await storage.writeBytes('cases/VSC-1_王小姐/photos/窗 1.jpg', bytes);
      same(
        bytesOf(await storage.readBytes('cases/VSC-1_王小姐/photos/窗 1.jpg')),
        Array.from(bytes),
        'bytes',
      );
      same(await storage.readText('missing.json'), null, 'missing text');
      same(await storage.readBytes('no/such/file.jpg'), null, 'missing bytes');
    },
  },
  {
    name: 'a write replaces the whole file, a shorter one included, and leaves the caller’s array alone',
    async run(storage) {
      await storage.writeText('settings.json', 'a long first version of the document');
      await storage.writeText('settings.json', 'short');
      same(await storage.readText('settings.json'), 'short', 'replaced text');
      const bytes = Uint8Array.of(1, 2, 3);
      await storage.writeBytes('logo.png', bytes);
      same(Array.from(bytes), [1, 2, 3], 'the caller’s array');
      bytes[0] = 9;
      same(bytesOf(await storage.readBytes('logo.png')), [1, 2, 3], 'stored bytes');
    },
  },
  {
    name: 'a write makes the folders on its way; a folder exists but is no file',
    async run(storage) {
      same(await storage.exists('cases'), false, 'before');
      await storage.writeText('cases/VSC-1/case.json', '{}');
      same(await storage.exists('cases'), true, 'folder');
      same(await storage.exists('cases/VSC-1/case.json'), true, 'file');
      same(await storage.readText('cases'), null, 'a folder read as text');
      same(await storage.readBytes('cases/VSC-1'), null, 'a folder read as bytes');
      await storage.mkdir('cases/VSC-2/photos');
      await storage.mkdir('cases/VSC-2/photos');
      same(await storage.listDirs('cases/VSC-2'), ['photos'], 'made twice');
    },
  },
  {
    name: 'lists direct children only, folders and files apart, in UTF-16 order',
    async run(storage) {
      for (const name of ['b', '中', 'B', 'a', '_x', '1']) await storage.mkdir(`cases/${name}`);
      await storage.mkdir('cases/a/deeper');
      await storage.writeText('cases/z.txt', '');
      await storage.writeText('cases/A.txt', '');
      same(await storage.listDirs('cases'), ['1', 'B', '_x', 'a', 'b', '中'], 'folders');
      same(await storage.listFiles('cases'), ['A.txt', 'z.txt'], 'files');
      same(await storage.listFiles('cases/a'), [], 'empty folder');
      same(await storage.listDirs(''), ['cases'], 'the data folder’s folders');
      same(await storage.listFiles(''), [], 'the data folder’s files');
      same(await storage.listDirs('none'), [], 'missing folder');
      same(await storage.listFiles('none/deeper'), [], 'missing folder deeper');
      if (storage.listFilesMany) {
        await storage.writeText('settings.json', '{}');
        const lists = await Promise.all(storage.listFilesMany(['', 'cases', 'none']));
        same(lists, [['settings.json'], ['A.txt', 'z.txt'], []], 'many at once');
      }
    },
  },
  {
    name: 'a save over a later version than it read is refused and changes nothing',
    async run(storage) {
      const path = 'cases/VSC-1/case.json';
      await storage.writeText(path, doc('2026-09-10T02:00:00.000Z', 'theirs'));
      await refused(
        () => storage.writeText(path, doc('2026-09-10T03:00:00.000Z'), '2026-09-10T01:00:00.000Z'),
        'conflict',
        'older read',
      );
      same(await storage.readText(path), doc('2026-09-10T02:00:00.000Z', 'theirs'), 'kept');
      await storage.writeText(path, doc('2026-09-10T03:00:00.000Z'), '2026-09-10T02:00:00.000Z');
      same(await storage.readText(path), doc('2026-09-10T03:00:00.000Z'), 'same stamp saves');
      await storage.writeText('new.json', doc('2026-09-10T03:00:00.000Z'), '');
      same(await storage.readText('new.json'), doc('2026-09-10T03:00:00.000Z'), 'nothing there');
      await storage.writeText('odd.json', 'not json');
      await storage.writeText('odd.json', doc('2026-09-10T03:00:00.000Z'), '');
      same(await storage.readText('odd.json'), doc('2026-09-10T03:00:00.000Z'), 'no stamp there');
    },
  },
  {
    name: 'refuses paths that leave the folder, before touching anything',
    async run(storage) {
      for (const path of ['', '/etc/passwd', '../outside.json', 'cases/../x', 'cases//x', 'C:/x']) {
        const what = `path ${JSON.stringify(path)}`;
        await refused(() => storage.writeText(path, 'x'), 'invalid-path', `${what} write`);
        await refused(() => storage.readText(path), 'invalid-path', `${what} read`);
        await refused(() => storage.exists(path), 'invalid-path', `${what} exists`);
        await refused(() => storage.remove(path), 'invalid-path', `${what} remove`);
        await refused(() => storage.rename('a.json', path), 'invalid-path', `${what} rename`);
      }
      same(await storage.listFiles('cases').catch(() => []), [], 'nothing written');
      same(await storage.exists('outside.json'), false, 'nothing written beside');
    },
  },
  {
    name: 'removes a file or a whole folder, and nothing for what is not there',
    async run(storage) {
      await storage.writeText('cases/VSC-1/case.json', '{}');
      await storage.writeBytes('cases/VSC-1/photos/p.jpg', Uint8Array.of(1));
      await storage.writeText('cases/VSC-2/case.json', '{}');
      await storage.remove('cases/VSC-2/case.json');
      same(await storage.listFiles('cases/VSC-2'), [], 'file gone');
      await storage.remove('cases/VSC-1');
      same(await storage.exists('cases/VSC-1/photos/p.jpg'), false, 'folder gone with its files');
      same(await storage.listDirs('cases'), ['VSC-2'], 'the other stays');
      await storage.remove('cases/VSC-9');
      await storage.remove('no/such/thing');
    },
  },
  {
    name: 'renames a file or a folder with everything in it, never over what is there',
    async run(storage) {
      await storage.writeText('cases/VSC-1_王/case.json', '{"a":1}');
      await storage.writeBytes('cases/VSC-1_王/photos/p.jpg', Uint8Array.of(7));
      await storage.rename('cases/VSC-1_王', 'cases/VSC-1_林');
      same(await storage.listDirs('cases'), ['VSC-1_林'], 'folder moved');
      same(await storage.readText('cases/VSC-1_林/case.json'), '{"a":1}', 'its document');
      same(bytesOf(await storage.readBytes('cases/VSC-1_林/photos/p.jpg')), [7], 'its photo');
      await storage.rename('cases/VSC-1_林/case.json', 'cases/VSC-1_林/old.json');
      same(await storage.listFiles('cases/VSC-1_林'), ['old.json'], 'file moved');

      await storage.writeText('cases/VSC-2/case.json', '{"b":2}');
      await refused(() => storage.rename('cases/VSC-2', 'cases/VSC-1_林'), 'io', 'onto a folder');
      await refused(
        () => storage.rename('cases/VSC-2/case.json', 'cases/VSC-1_林/old.json'),
        'io',
        'onto a file',
      );
      await refused(() => storage.rename('cases/VSC-9', 'cases/VSC-10'), 'io', 'from nothing');
      await refused(() => storage.rename('cases/VSC-2', 'cases/VSC-2/inner'), 'io', 'into itself');
      same(await storage.readText('cases/VSC-1_林/old.json'), '{"a":1}', 'target kept');
      same(await storage.readText('cases/VSC-2/case.json'), '{"b":2}', 'source kept');
      same(await storage.exists('cases/VSC-10'), false, 'nothing made');
    },
  },
];
