import { describe, expect, test, vi } from 'vitest';
import type { FolderStorage } from './folder-storage';
import { type HostInvoke, NativeStorage } from './native-storage';

const root = '/home/lin/案件資料';

function hostAnswering(answer: unknown) {
  const invoke = vi.fn(async (_cmd: string, _args?: Record<string, unknown>) => answer);
  return { invoke, storage: new NativeStorage(root, invoke) };
}

function hostRejecting(reason: unknown) {
  return new NativeStorage(root, () => Promise.reject(reason));
}

describe('NativeStorage', () => {
  const bytes = Uint8Array.from([1, 2, 255]);
  const path = 'cases/VSC-1_王小姐/case.json';
  test.each<
    [string, (storage: FolderStorage) => Promise<unknown>, string, Record<string, unknown>]
  >([
    ['exists', (s) => s.exists(path), 'fs_exists', {}],
    ['readText', (s) => s.readText(path), 'fs_read_text', {}],
    ['writeText', (s) => s.writeText(path, '{}\n'), 'fs_write_text', { text: '{}\n' }],
    ['readBytes', (s) => s.readBytes(path), 'fs_read_bytes', {}],
    ['writeBytes', (s) => s.writeBytes(path, bytes), 'fs_write_bytes', { bytes }],
    ['listDirs', (s) => s.listDirs(path), 'fs_list_dirs', {}],
    ['listFiles', (s) => s.listFiles(path), 'fs_list_files', {}],
    ['mkdir', (s) => s.mkdir(path), 'fs_mkdir', {}],
    ['remove', (s) => s.remove(path), 'fs_remove', {}],
    [
      'rename',
      (s) => s.rename(path, 'cases/VSC-1_李先生'),
      'fs_rename',
      { to: 'cases/VSC-1_李先生' },
    ],
  ])('%s sends %s with the data folder as root', async (_name, run, cmd, extra) => {
    const { invoke, storage } = hostAnswering(null);
    await run(storage);
    expect(invoke).toHaveBeenCalledExactlyOnceWith(cmd, { root, path, ...extra });
  });

  test.each([
    ['a bad target', 'cases/VSC-1', '../VSC-1'],
    ['a bad source', '/cases/VSC-1', 'cases/VSC-2'],
  ])('a rename with %s is refused before the host is asked', async (_label, from, to) => {
    const { invoke, storage } = hostAnswering(null);
    await expect(storage.rename(from, to)).rejects.toMatchObject({ code: 'invalid-path' });
    expect(invoke).not.toHaveBeenCalled();
  });

  test('a refused rename says it was not saved', async () => {
    const storage = hostRejecting('File exists (os error 17)');
    await expect(storage.rename('cases/a', 'cases/b')).rejects.toMatchObject({
      code: 'io',
      message: expect.stringContaining('尚未儲存'),
    });
  });

  test('sends bytes as the Uint8Array itself, so the host can take them as a raw body', async () => {
    const { invoke, storage } = hostAnswering(null);
    const photo = new Uint8Array(1024);
    await storage.writeBytes('cases/VSC-1/photos/a.jpg', photo);
    expect(invoke.mock.calls[0]?.[1]?.bytes).toBe(photo);
  });

  test('passes the host answers on', async () => {
    expect(await hostAnswering(['VSC-1', 'VSC-2']).storage.listDirs('cases')).toEqual([
      'VSC-1',
      'VSC-2',
    ]);
    expect(await hostAnswering('{}').storage.readText('settings.json')).toBe('{}');
    expect(await hostAnswering(null).storage.readText('settings.json')).toBeNull();
    expect(await hostAnswering(true).storage.exists('cases')).toBe(true);
  });

  test.each([
    ['a Uint8Array', Uint8Array.from([7, 8]), [7, 8]],
    ['a number array', [7, 8], [7, 8]],
    ['an empty Uint8Array', new Uint8Array(0), []],
    ['an empty number array', [], []],
  ])('reads bytes that arrive as %s as a Uint8Array', async (_label, answer, expected) => {
    const read = await hostAnswering(answer).storage.readBytes('logo.png');
    expect(read).toBeInstanceOf(Uint8Array);
    expect(Array.from(read ?? [])).toEqual(expected);
  });

  test('reads a missing file as null', async () => {
    expect(await hostAnswering(null).storage.readBytes('logo.png')).toBeNull();
  });

  test.each([
    [
      'path outside root',
      `路徑指向資料夾「${root}」以外（可能是連到別處的捷徑或連結），已拒絕存取（path outside root）`,
      'invalid-path',
    ],
    // A path that holds the word is still just a path.
    [
      'file too large: cases/outside/case.json (3145728 bytes, limit 2097152 bytes)',
      '檔案過大，無法讀取：cases/outside/case.json（3.0 MB，上限 2 MB）',
      'io',
    ],
    ['root must be absolute', 'root must be absolute', 'io'],
    [
      'Permission denied (os error 13)',
      `資料夾沒有讀取權限：請確認這台電腦可以開啟「${root}」，或請管理員開放權限（Permission denied (os error 13)）`,
      'io',
    ],
    [
      new Error('stream did not contain valid UTF-8'),
      '檔案不是 UTF-8 文字，無法讀取（stream did not contain valid UTF-8）',
      'io',
    ],
    [{}, '檔案操作失敗', 'io'],
    [42, '檔案操作失敗', 'io'],
    [undefined, '檔案操作失敗', 'io'],
    ['', '檔案操作失敗', 'io'],
  ])('a host rejection %j becomes a StorageError %s (%s)', async (reason, message, code) => {
    await expect(hostRejecting(reason).readText('settings.json')).rejects.toMatchObject({
      name: 'StorageError',
      message,
      code,
    });
  });

  test.each([
    ['writeText', (storage: NativeStorage) => storage.writeText('a.json', '{}')],
    ['writeBytes', (storage: NativeStorage) => storage.writeBytes('a.png', new Uint8Array(1))],
    ['mkdir', (storage: NativeStorage) => storage.mkdir('cases')],
    ['remove', (storage: NativeStorage) => storage.remove('a.json')],
  ])('a refused %s says nothing was saved, and why', async (_, write) => {
    const storage = new NativeStorage(root, () =>
      Promise.reject('No space left on device (os error 28)'),
    );
    await expect(write(storage)).rejects.toMatchObject({
      code: 'io',
      message:
        '磁碟空間不足，尚未儲存：請清出空間後再儲存一次（No space left on device (os error 28)）',
    });
  });

  test('checks the path before asking the host', async () => {
    const { invoke, storage } = hostAnswering(null);
    await expect(storage.writeText('../settings.json', '{}')).rejects.toMatchObject({
      code: 'invalid-path',
      message: '不合法的路徑：../settings.json',
    });
    await expect(storage.listDirs('a/')).rejects.toMatchObject({ code: 'invalid-path' });
    expect(invoke).not.toHaveBeenCalled();
  });

  test.each([
    ['listDirs', 'fs_list_dirs'],
    ['listFiles', 'fs_list_files'],
  ] as const)(
    '%s of the empty path asks the host for the data folder itself',
    async (method, cmd) => {
      const { invoke, storage } = hostAnswering(['a']);
      expect(await storage[method]('')).toEqual(['a']);
      expect(invoke).toHaveBeenCalledExactlyOnceWith(cmd, { root, path: '' });
    },
  );

  describe('readTexts', () => {
    const settle = (reads: Promise<string | null>[]) =>
      Promise.all(
        reads.map((read) =>
          read.then(
            (text) => ({ text }),
            (e: { code: string; message: string }) => ({ code: e.code, message: e.message }),
          ),
        ),
      );

    test('sends every valid path to the host and settles each path on its own', async () => {
      const invoke = vi.fn(async (_cmd: string, args?: Record<string, unknown>) =>
        ((args?.paths ?? []) as string[]).map((p) => {
          if (p.startsWith('missing')) return null;
          if (p.startsWith('outside')) return { error: 'path outside root' };
          if (p.startsWith('latin1')) return { error: 'stream did not contain valid UTF-8' };
          return `text of ${p}`;
        }),
      );
      const storage = new NativeStorage(root, invoke);
      const paths = Array.from({ length: 250 }, (_, i) => `cases/${i}/case.json`);
      paths.splice(3, 0, 'missing.json', 'outside.json', '../settings.json', 'latin1.json');

      const settled = await settle(storage.readTexts(paths));
      expect(settled.slice(0, 8)).toEqual([
        { text: 'text of cases/0/case.json' },
        { text: 'text of cases/1/case.json' },
        { text: 'text of cases/2/case.json' },
        { text: null },
        {
          code: 'invalid-path',
          message: `路徑指向資料夾「${root}」以外（可能是連到別處的捷徑或連結），已拒絕存取（path outside root）`,
        },
        { code: 'invalid-path', message: '不合法的路徑：../settings.json' },
        {
          code: 'io',
          message: '檔案不是 UTF-8 文字，無法讀取（stream did not contain valid UTF-8）',
        },
        { text: 'text of cases/3/case.json' },
      ]);
      expect(settled.at(-1)).toEqual({ text: 'text of cases/249/case.json' });
      // Every valid path went to the host exactly once, in order; the invalid one never did.
      const sent = invoke.mock.calls.flatMap(([cmd, args]) => {
        expect(cmd).toBe('fs_read_texts');
        expect(args?.root).toBe(root);
        return args?.paths as string[];
      });
      expect(sent).toEqual(paths.filter((p) => !p.startsWith('..')));
    });

    test.each([
      [
        'a refusal of the whole call',
        () => Promise.reject('root must be absolute'),
        'root must be absolute',
      ],
      ['an answer that is no list', async () => 'nonsense', '檔案操作失敗'],
      ['an answer one entry short', async () => ['{}'], '檔案操作失敗'],
      ['entries that are neither text nor error', async () => [7, {}], '檔案操作失敗'],
      [
        'an invoke that throws at once',
        () => {
          throw new Error('bridge gone');
        },
        'bridge gone',
      ],
    ])('%s fails the paths it concerns as a StorageError', async (_label, invoke, message) => {
      const storage = new NativeStorage(root, invoke as HostInvoke);
      const settled = await settle(storage.readTexts(['a.json', 'b.json']));
      expect(settled).toEqual([
        { code: 'io', message },
        { code: 'io', message },
      ]);
    });
  });

  test('readChangedTexts sends the known versions beside the paths and reads the answers', async () => {
    const invoke = vi.fn(async (_cmd: string, args?: Record<string, unknown>) =>
      ((args?.paths ?? []) as string[]).map((p, i) => {
        const known = (args?.known as string[] | undefined)?.[i];
        if (p === 'outside.json') return { error: 'path outside root' };
        return known === `v-${p}` ? { same: true } : { text: `text of ${p}`, version: `v-${p}` };
      }),
    );
    const storage = new NativeStorage(root, invoke);
    const paths = Array.from({ length: 150 }, (_, i) => `cases/${i}/case.json`);
    paths.push('outside.json');
    const known = paths.map((p, i) => (i % 2 ? `v-${p}` : ''));
    const answers = await Promise.allSettled(storage.readChangedTexts(paths, known));
    expect(answers.slice(0, 2).map((a) => a.status === 'fulfilled' && a.value)).toEqual([
      { text: 'text of cases/0/case.json', version: 'v-cases/0/case.json' },
      { same: true },
    ]);
    expect(answers.at(-1)).toMatchObject({ status: 'rejected', reason: { code: 'invalid-path' } });
    // Each slice carries its own paths' versions.
    const sent = invoke.mock.calls.flatMap(([, args]) => args?.known as string[]);
    expect(sent).toEqual(known);
  });

  describe('listFilesMany', () => {
    const settle = (lists: Promise<string[]>[]) =>
      Promise.all(
        lists.map((list) =>
          list.then(
            (names) => ({ names }),
            (e: { code: string; message: string }) => ({ code: e.code, message: e.message }),
          ),
        ),
      );

    test('lists the data folder and many folders, each path settling on its own', async () => {
      const invoke = vi.fn(async (_cmd: string, args?: Record<string, unknown>) =>
        ((args?.paths ?? []) as string[]).map((p) =>
          p.startsWith('locked') ? { error: 'Permission denied (os error 13)' } : [`in ${p}`],
        ),
      );
      const storage = new NativeStorage(root, invoke);
      const folders = Array.from({ length: 1200 }, (_, i) => `cases/${i}`);
      const paths = ['', 'locked', '../cases', ...folders];

      const settled = await settle(storage.listFilesMany(paths));
      expect(settled.slice(0, 4)).toEqual([
        { names: ['in '] },
        {
          code: 'io',
          message: `資料夾沒有讀取權限：請確認這台電腦可以開啟「${root}」，或請管理員開放權限（Permission denied (os error 13)）`,
        },
        { code: 'invalid-path', message: '不合法的路徑：../cases' },
        { names: ['in cases/0'] },
      ]);
      expect(settled.at(-1)).toEqual({ names: ['in cases/1199'] });
      const sent = invoke.mock.calls.flatMap(([cmd, args]) => {
        expect(cmd).toBe('fs_list_files_many');
        expect(args?.root).toBe(root);
        return args?.paths as string[];
      });
      expect(sent).toEqual(paths.filter((p) => !p.startsWith('..')));
    });

    test.each([
      [
        'a refusal of the whole call',
        () => Promise.reject('root must be absolute'),
        'root must be absolute',
      ],
      ['an answer one entry short', async () => [[]], '檔案操作失敗'],
      ['entries that are no lists', async () => ['a', null], '檔案操作失敗'],
    ])('%s fails the paths it concerns', async (_label, invoke, message) => {
      const storage = new NativeStorage(root, invoke as HostInvoke);
      expect(await settle(storage.listFilesMany(['', 'cases/a']))).toEqual([
        { code: 'io', message },
        { code: 'io', message },
      ]);
    });
  });

  describe('isReachable', () => {
    test.each([
      ['a folder that is there', { fs_exists: true, fs_list_dirs: ['cases'] }, true],
      ['a folder that is gone', { fs_exists: false, fs_list_dirs: [] }, false],
      ['a folder that cannot be read', { fs_exists: true, fs_list_dirs: 'refuse' }, false],
      ['a root the host refuses', { fs_exists: 'refuse', fs_list_dirs: [] }, false],
    ])('%s', async (_label, answers: Record<string, unknown>, reachable) => {
      const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
        expect(args).toEqual({ root, path: '' });
        if (answers[cmd] === 'refuse') throw 'Permission denied (os error 13)';
        return answers[cmd];
      });
      expect(await new NativeStorage(root, invoke).isReachable()).toBe(reachable);
    });
  });

  test('reaches the host bridge when called, not when made', async () => {
    const storage = new NativeStorage(root);
    await expect(storage.exists('cases')).rejects.toMatchObject({
      code: 'io',
      message: '此功能只在桌面程式中提供',
    });
    const bridge = vi.fn(async () => true);
    window.__HOST_INTERNALS__ = { invoke: bridge };
    expect(await storage.exists('cases')).toBe(true);
    expect(bridge).toHaveBeenCalledWith('fs_exists', { root, path: 'cases' });
  });
});
