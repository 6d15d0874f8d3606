import { describe, expect, test } from 'vitest';
import { MemoryStorage } from './memory-storage';

const bytes = (...values: number[]) => Uint8Array.from(values);

describe('MemoryStorage', () => {
  test('a folder is no file to read, but exists once something is written into it', async () => {
    const storage = new MemoryStorage();
    expect(await storage.listDirs('cases')).toEqual([]);
    expect(await storage.exists('cases')).toBe(false);
    await storage.writeText('cases/VSC-1/case.json', '{}');
    expect(await storage.exists('cases')).toBe(true);
    expect(await storage.exists('cases/VSC-1')).toBe(true);
    expect(await storage.readText('cases')).toBeNull();
    expect(await storage.readBytes('cases')).toBeNull();
    expect(await storage.listDirs('cases')).toEqual(['VSC-1']);
    expect(await storage.listFiles('cases/VSC-1')).toEqual(['case.json']);
  });

  test('lists only direct children, sorted by UTF-16 code units', async () => {
    const storage = new MemoryStorage();
    for (const name of ['b', '中', 'B', 'a', '_x', '1']) await storage.mkdir(`cases/${name}`);
    await storage.mkdir('cases/a/deeper');
    await storage.writeText('cases/file.txt', '');
    expect(await storage.listDirs('cases')).toEqual(['1', 'B', '_x', 'a', 'b', '中']);
    expect(await storage.listFiles('cases')).toEqual(['file.txt']);
    expect(await storage.listFiles('cases/a')).toEqual([]);
  });

  test('lists many folders at once, the empty path being the data folder itself', async () => {
    const storage = new MemoryStorage();
    await storage.writeText('settings.json', '{}');
    await storage.writeText('settings 2.json', '{}');
    await storage.writeText('cases/a/case.json', '{}');
    await storage.writeText('cases/a/photos/p.jpg', '');
    const lists = storage.listFilesMany(['', 'cases/a', 'cases/none', '../x']);
    expect(await Promise.all(lists.slice(0, 3))).toEqual([
      ['settings 2.json', 'settings.json'],
      ['case.json'],
      [],
    ]);
    await expect(lists[3]).rejects.toMatchObject({ code: 'invalid-path' });
    expect(await storage.listFiles('')).toEqual(['settings 2.json', 'settings.json']);
    expect(await storage.listDirs('')).toEqual(['cases']);
  });

  test('removing a folder takes everything beneath it but not a sibling with the same start', async () => {
    const storage = new MemoryStorage();
    await storage.writeText('cases/VSC-1/case.json', '{}');
    await storage.writeBytes('cases/VSC-1/photos/a.jpg', bytes(1));
    await storage.writeText('cases/VSC-10/case.json', '{}');
    await storage.remove('cases/VSC-1');
    expect(await storage.exists('cases/VSC-1/photos')).toBe(false);
    expect(await storage.readBytes('cases/VSC-1/photos/a.jpg')).toBeNull();
    expect(await storage.listDirs('cases')).toEqual(['VSC-10']);
    expect(await storage.readText('cases/VSC-10/case.json')).toBe('{}');
    await expect(storage.remove('cases/missing')).resolves.toBeUndefined();
  });

  test('keeps bytes as written: empty files, UTF-8 text, and copies on the way in and out', async () => {
    const storage = new MemoryStorage();
    await storage.writeBytes('empty', bytes());
    expect(await storage.readBytes('empty')).toEqual(bytes());
    await storage.writeText('text', '王小姐');
    expect(await storage.readBytes('text')).toEqual(new TextEncoder().encode('王小姐'));
    const source = bytes(1, 2);
    await storage.writeBytes('copy', source);
    source[0] = 9;
    const read = await storage.readBytes('copy');
    if (read) read[1] = 9;
    expect(await storage.readBytes('copy')).toEqual(bytes(1, 2));
  });

  test('reads text like the page decodes UTF-8: a byte-order mark dropped, bad bytes replaced', async () => {
    const storage = new MemoryStorage();
    await storage.writeBytes('bom', bytes(0xef, 0xbb, 0xbf, 0x7b, 0x7d));
    await storage.writeBytes('bad', bytes(0x61, 0xff, 0x62));
    expect(await storage.readText('bom')).toBe('{}');
    expect(await storage.readText('bad')).toBe('a\uFFFDb');
  });

  test('refuses an invalid path in every operation and changes nothing', async () => {
    const storage = new MemoryStorage();
    const attempts = [
      storage.exists('/abs'),
      storage.readText('../x'),
      storage.readBytes('a//b'),
      storage.writeText('cases/../x', 'x'),
      storage.writeBytes('C:/x', bytes(1)),
      storage.listDirs('/'),
      storage.listFiles('a/'),
      storage.mkdir('./cases'),
      storage.remove('.'),
    ];
    for (const attempt of attempts) {
      await expect(attempt).rejects.toMatchObject({ code: 'invalid-path' });
    }
    expect(await storage.exists('cases')).toBe(false);
    expect(await storage.exists('x')).toBe(false);
  });

  test('renames a folder with everything in it, leaving its siblings', async () => {
    const storage = new MemoryStorage();
    await storage.writeText('cases/VSC-1_王/case.json', '{"a":1}');
    await storage.writeBytes('cases/VSC-1_王/photos/p.jpg', bytes(1, 2));
    await storage.mkdir('cases/VSC-1_王/attachments');
    await storage.writeText('cases/VSC-1_王小姐/case.json', '{}');
    await storage.rename('cases/VSC-1_王', 'cases/VSC-1_李');
    expect(await storage.listDirs('cases')).toEqual(['VSC-1_李', 'VSC-1_王小姐']);
    expect(await storage.readText('cases/VSC-1_李/case.json')).toBe('{"a":1}');
    expect(await storage.readBytes('cases/VSC-1_李/photos/p.jpg')).toEqual(bytes(1, 2));
    expect(await storage.listDirs('cases/VSC-1_李')).toEqual(['attachments', 'photos']);
    expect(await storage.exists('cases/VSC-1_王')).toBe(false);
    expect(await storage.readText('cases/VSC-1_王小姐/case.json')).toBe('{}');
  });

  test('a rename onto something that is there, or of nothing, fails and moves nothing', async () => {
    const storage = new MemoryStorage();
    await storage.writeText('cases/a/case.json', 'A');
    await storage.writeText('cases/b/case.json', 'B');
    await expect(storage.rename('cases/a', 'cases/b')).rejects.toMatchObject({ code: 'io' });
    await expect(storage.rename('cases/none', 'cases/c')).rejects.toMatchObject({ code: 'io' });
    await expect(storage.rename('cases/a', 'cases/a/inner')).rejects.toMatchObject({ code: 'io' });
    await expect(storage.rename('cases/a', '../a')).rejects.toMatchObject({ code: 'invalid-path' });
    expect(await storage.readText('cases/a/case.json')).toBe('A');
    expect(await storage.readText('cases/b/case.json')).toBe('B');
    expect(await storage.listDirs('cases')).toEqual(['a', 'b']);
  });

  test('renames a single file', async () => {
    const storage = new MemoryStorage();
    await storage.writeText('notes.txt', 'x');
    await storage.rename('notes.txt', 'old/notes.txt');
    expect(await storage.readText('old/notes.txt')).toBe('x');
    expect(await storage.exists('notes.txt')).toBe(false);
  });
});
