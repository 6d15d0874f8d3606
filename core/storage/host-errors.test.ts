import { describe, expect, test } from 'vitest';
import { describeHostFailure } from './host-errors';

const root = '/mnt/nas/案件資料';

describe('describeHostFailure', () => {
  test.each([
    [
      'Permission denied (os error 13)',
      'write',
      `資料夾沒有寫入權限：請確認這台電腦可以修改「${root}」，或請管理員開放權限，尚未儲存（Permission denied (os error 13)）`,
    ],
    [
      'Operation not permitted (os error 1)',
      'read',
      `資料夾沒有讀取權限：請確認這台電腦可以開啟「${root}」，或請管理員開放權限（Operation not permitted (os error 1)）`,
    ],
    [
      'No space left on device (os error 28)',
      'write',
      '磁碟空間不足，尚未儲存：請清出空間後再儲存一次（No space left on device (os error 28)）',
    ],
    [
      'Disk quota exceeded (os error 122)',
      'write',
      '磁碟空間不足，尚未儲存：請清出空間後再儲存一次（Disk quota exceeded (os error 122)）',
    ],
    [
      'Read-only file system (os error 30)',
      'write',
      '磁碟是唯讀的，尚未儲存：請確認磁碟或網路磁碟機可以寫入（Read-only file system (os error 30)）',
    ],
    ['data folder not found', 'write', `找不到資料夾，請確認磁碟或網路磁碟機已連線：${root}`],
    [
      'Stale file handle (os error 116)',
      'read',
      `找不到資料夾，請確認磁碟或網路磁碟機已連線：${root}（Stale file handle (os error 116)）`,
    ],
    [
      'Transport endpoint is not connected (os error 107)',
      'write',
      `找不到資料夾，請確認磁碟或網路磁碟機已連線：${root}（Transport endpoint is not connected (os error 107)）`,
    ],
    [
      'Input/output error (os error 5)',
      'write',
      '磁碟讀寫錯誤，尚未儲存：請確認磁碟或網路磁碟機連線正常後再試一次（Input/output error (os error 5)）',
    ],
    [
      'File name too long (os error 36)',
      'write',
      '檔名或路徑太長，尚未儲存：請改用較短的名稱（File name too long (os error 36)）',
    ],
    [
      'Not a directory (os error 20)',
      'write',
      '資料夾裡有同名的檔案或資料夾擋住，尚未儲存：請檢查資料夾的內容（Not a directory (os error 20)）',
    ],
    [
      'Device or resource busy (os error 16)',
      'read',
      '檔案正被其他程式使用：請關閉使用它的程式後再試一次（Device or resource busy (os error 16)）',
    ],
    [
      'Too many open files (os error 24)',
      'read',
      '同時開啟的檔案太多：請重新啟動程式後再試一次（Too many open files (os error 24)）',
    ],
    [
      'stream did not contain valid UTF-8',
      'read',
      '檔案不是 UTF-8 文字，無法讀取（stream did not contain valid UTF-8）',
    ],
    // An error the table does not know still says what did not happen, with the system's words.
    [
      'Cross-device link (os error 18)',
      'write',
      '檔案儲存失敗：請確認資料夾連線正常後再試一次（Cross-device link (os error 18)）',
    ],
    [
      'path outside root',
      'read',
      `路徑指向資料夾「${root}」以外（可能是連到別處的捷徑或連結），已拒絕存取（path outside root）`,
    ],
    [
      'path outside root',
      'write',
      `路徑指向資料夾「${root}」以外（可能是連到別處的捷徑或連結），已拒絕存取，尚未儲存（path outside root）`,
    ],
    [
      'folder not opened by the user',
      'read',
      `這個資料夾不是在本程式中選擇的，無法存取：請重新選擇資料夾「${root}」（folder not opened by the user）`,
    ],
    [
      'folder not opened by the user',
      'write',
      `這個資料夾不是在本程式中選擇的，無法存取，尚未儲存：請重新選擇資料夾「${root}」（folder not opened by the user）`,
    ],
    [
      'file too large: cases/VSC-20260910-0001_王小姐/case.json (70464307 bytes, limit 67108864 bytes)',
      'read',
      '檔案過大，無法讀取：cases/VSC-20260910-0001_王小姐/case.json（67.2 MB，上限 64 MB）',
    ],
    // Just over: the size keeps its decimal, the limit reads whole only when it is whole.
    [
      'file too large: settings.json (67108865 bytes, limit 67108864 bytes)',
      'read',
      '檔案過大，無法讀取：settings.json（64.0 MB，上限 64 MB）',
    ],
    [
      'file too large: customers.json (20000000 bytes, limit 15728640 bytes)',
      'write',
      '檔案過大，無法讀取，尚未儲存：customers.json（19.1 MB，上限 15 MB）',
    ],
    [
      'file too large: order-library.json (1048577 bytes, limit 524288 bytes)',
      'read',
      '檔案過大，無法讀取：order-library.json（1.0 MB，上限 0.5 MB）',
    ],
    // A name may hold anything the file system allows, brackets and words of the text included.
    [
      'file too large: cases/a (2 bytes, limit 1 bytes)/case.json (3145728 bytes, limit 2097152 bytes)',
      'read',
      '檔案過大，無法讀取：cases/a (2 bytes, limit 1 bytes)/case.json（3.0 MB，上限 2 MB）',
    ],
    // The host's own refusals are not the system's; they pass as they are.
    ['root must be absolute', 'read', 'root must be absolute'],
    ['file too large: settings.json', 'read', 'file too large: settings.json'],
    ['invalid file name', 'write', '檔名不合法，尚未儲存：請改用其他名稱（invalid file name）'],
  ] as const)('%s on %s', (text, action, message) => {
    expect(describeHostFailure(text, root, action)).toBe(message);
  });
});
