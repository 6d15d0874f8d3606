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
    // The host's own refusals are not the system's; they pass as they are.
    ['root must be absolute', 'read', 'root must be absolute'],
    ['invalid file name', 'write', '檔名不合法，尚未儲存：請改用其他名稱（invalid file name）'],
  ] as const)('%s on %s', (text, action, message) => {
    expect(describeHostFailure(text, root, action)).toBe(message);
  });
});
