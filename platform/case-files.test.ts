import { describe, expect, test, vi } from 'vitest';
import { caseFileAddress, caseFilePath, caseFolderPath } from './case-files';

const root = '/mnt/nas/案件';
const folder = 'VSC-20260910-0001_王小姐';

const onDesktop = () => {
  window.__HOST_INTERNALS__ = { invoke: vi.fn(async () => null) };
};

// Names a shared folder can carry that are no single name in it.
const badFolders = ['', '.', '..', 'VSC-1/../..', '..\\..', 'VSC-1\0'];

describe('caseFilePath', () => {
  test.each([
    [root, 'attachments/報價單.pdf', `${root}/cases/${folder}/attachments/報價單.pdf`],
    [`${root}/`, 'photos/W01_front_a.jpg', `${root}/cases/${folder}/photos/W01_front_a.jpg`],
    ['D:\\案件\\', 'attachments/a.ics', `D:\\案件/cases/${folder}/attachments/a.ics`],
  ])('under %s, %s is %s', (at, path, expected) => {
    expect(caseFilePath(at, folder, path)).toBe(expected);
  });

  test.each(['attachments/../../settings.json', 'attachments/a/b', 'notes/a.pdf', '/etc/passwd'])(
    'refuses a stored path %j, naming it',
    (path) => {
      expect(() => caseFilePath(root, folder, path)).toThrow(`檔案的位置不正確，無法開啟：${path}`);
    },
  );

  test.each(badFolders)('refuses a case folder named %j, naming it', (name) => {
    expect(() => caseFilePath(root, name, 'attachments/a.pdf')).toThrow(
      `案件資料夾的名稱不正確，無法開啟：${name}`,
    );
    expect(() => caseFolderPath(root, name)).toThrow(`案件資料夾的名稱不正確，無法開啟：${name}`);
  });
});

describe('caseFileAddress', () => {
  test('in the desktop program asks the host for the file, downscaled when told', () => {
    onDesktop();
    const path = `cases/${folder}/photos/a.jpg`;
    expect(caseFileAddress(root, folder, 'photos/a.jpg')).toBe(
      `/__host__/case_file?${new URLSearchParams({ root, path })}`,
    );
    expect(caseFileAddress(root, folder, 'photos/a.jpg', 480)).toBe(
      `/__host__/case_file?${new URLSearchParams({ root, path, max: '480' })}`,
    );
  });

  test('gives no address in a plain browser', () => {
    expect(caseFileAddress(root, folder, 'photos/a.jpg')).toBeUndefined();
  });

  test.each([
    ...badFolders.map((name) => [name, 'photos/a.jpg']),
    [folder, 'photos/../../../.ssh/id_rsa'],
    [folder, 'case.json'],
  ])('gives no address for folder %j and path %j', (name, path) => {
    onDesktop();
    expect(caseFileAddress(root, name, path)).toBeUndefined();
  });
});
