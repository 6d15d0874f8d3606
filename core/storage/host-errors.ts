// The host reports file failures as the system's English text ("Permission denied (os error 13)").
// A shop needs to know what happened and what to do; support needs the system's words, which
// stay at the end in brackets.

export type FileAction = 'read' | 'write';

// What the host says when a write would have to create the data folder itself.
export const missingDataFolderText = 'data folder not found';

// What the host says when a document on disk is newer than the version the save read.
export const changedSinceReadText = 'document changed since it was read';

// What the host says of a path that leads out of the data folder, by its own form or through a
// link inside the folder.
export const outsideRootText = 'path outside root';

// What the host says of a data folder not picked on this computer: a page may not name just any.
export const notPickedText = 'folder not opened by the user';

// What the host says of a file bigger than it reads: its path in the data folder, both sizes.
const tooLarge = /^file too large: (.+) \((\d+) bytes, limit (\d+) bytes\)$/s;

const megabyte = 1024 * 1024;

// Sizes as the file manager shows them; a round limit reads better whole.
const sizeText = (bytes: number) => `${(bytes / megabyte).toFixed(1)} MB`;
const limitText = (bytes: number) => `${(bytes / megabyte).toFixed(1).replace(/\.0$/, '')} MB`;

export function missingFolderAdvice(root: string): string {
  return `找不到資料夾，請確認磁碟或網路磁碟機已連線：${root}`;
}

type Advice = (root: string, action: FileAction) => string;

const notSaved = (action: FileAction) => (action === 'write' ? '，尚未儲存' : '');

const gone: Advice = (root) => missingFolderAdvice(root);
const notAllowed: Advice = (root, action) =>
  action === 'write'
    ? `資料夾沒有寫入權限：請確認這台電腦可以修改「${root}」，或請管理員開放權限，尚未儲存`
    : `資料夾沒有讀取權限：請確認這台電腦可以開啟「${root}」，或請管理員開放權限`;
const readOnly: Advice = () => '磁碟是唯讀的，尚未儲存：請確認磁碟或網路磁碟機可以寫入';
const full: Advice = () => '磁碟空間不足，尚未儲存：請清出空間後再儲存一次';
const broken: Advice = (_, action) =>
  `磁碟讀寫錯誤${notSaved(action)}：請確認磁碟或網路磁碟機連線正常後再試一次`;
const tooLong: Advice = () => '檔名或路徑太長，尚未儲存：請改用較短的名稱';
const inTheWay: Advice = (_, action) =>
  `資料夾裡有同名的檔案或資料夾擋住${notSaved(action)}：請檢查資料夾的內容`;
const busy: Advice = (_, action) =>
  `檔案正被其他程式使用${notSaved(action)}：請關閉使用它的程式後再試一次`;
const tooMany: Advice = () => '同時開啟的檔案太多：請重新啟動程式後再試一次';

// By the system's error number (Linux numbering, which the host reports).
const byErrno: Record<number, Advice> = {
  1: notAllowed, // EPERM
  2: gone, // ENOENT: a folder on the way is gone
  5: broken, // EIO
  6: gone, // ENXIO
  13: notAllowed, // EACCES
  16: busy, // EBUSY
  17: inTheWay, // EEXIST
  19: gone, // ENODEV
  20: inTheWay, // ENOTDIR
  21: inTheWay, // EISDIR
  23: tooMany, // ENFILE
  24: tooMany, // EMFILE
  26: busy, // ETXTBSY
  28: full, // ENOSPC
  30: readOnly, // EROFS
  36: tooLong, // ENAMETOOLONG
  107: gone, // ENOTCONN: a network mount that lost its server
  110: gone, // ETIMEDOUT
  112: gone, // EHOSTDOWN
  113: gone, // EHOSTUNREACH
  116: gone, // ESTALE
  122: full, // EDQUOT
};

const osError = /\(os error (\d+)\)$/;

// The user's message for a failure text of the host; anything unknown passes through unchanged.
export function describeHostFailure(text: string, root: string, action: FileAction): string {
  if (text === missingDataFolderText) return missingFolderAdvice(root);
  if (text === outsideRootText) {
    return `路徑指向資料夾「${root}」以外（可能是連到別處的捷徑或連結），已拒絕存取${notSaved(action)}（${text}）`;
  }
  if (text === notPickedText) {
    return `這個資料夾不是在本程式中選擇的，無法存取${notSaved(action)}：請重新選擇資料夾「${root}」（${text}）`;
  }
  // Path and sizes are all said, so the host's words add nothing.
  const large = tooLarge.exec(text);
  if (large) {
    const [, path, size, limit] = large;
    return `檔案過大，無法讀取${notSaved(action)}：${path}（${sizeText(Number(size))}，上限 ${limitText(Number(limit))}）`;
  }
  if (text === 'stream did not contain valid UTF-8') {
    return `檔案不是 UTF-8 文字，無法讀取（${text}）`;
  }
  if (text === 'invalid file name') return `檔名不合法，尚未儲存：請改用其他名稱（${text}）`;
  const errno = osError.exec(text)?.[1];
  const advice = errno === undefined ? undefined : byErrno[Number(errno)];
  if (!advice) {
    return errno === undefined
      ? text
      : `檔案${action === 'write' ? '儲存' : '讀取'}失敗：請確認資料夾連線正常後再試一次（${text}）`;
  }
  return `${advice(root, action)}（${text}）`;
}
