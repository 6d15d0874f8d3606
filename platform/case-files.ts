import { isCaseFilePath } from '../core/repository';
import { isPlainName } from '../core/storage/folder-storage';
import { isDesktop } from './host';

// Case folders and the paths in case.json arrive through a shared folder, written by whoever
// shares it; only the forms the repository makes are turned into places on this computer.

// Where an image element finds a file of a case in the desktop program: the host serves it
// straight from the data folder, so its bytes never pass through the page's script. With
// `maxSide` the host answers a downscaled copy (the longer side at most that many pixels).
// Undefined in a plain browser, whose folder lives in memory, and for a path of another form:
// its picture then stays a grey frame, as one the host cannot serve does.
export function caseFileAddress(
  root: string,
  folder: string,
  relativePath: string,
  maxSide?: number,
): string | undefined {
  if (!isDesktop() || !isPlainName(folder) || !isCaseFilePath(relativePath)) return undefined;
  const query = new URLSearchParams({ root, path: `cases/${folder}/${relativePath}` });
  if (maxSide !== undefined) query.set('max', String(maxSide));
  return `/__host__/case_file?${query}`;
}

// The absolute path of a case folder, for handing it to another program.
export function caseFolderPath(root: string, folder: string): string {
  if (!isPlainName(folder)) throw new Error(`案件資料夾的名稱不正確，無法開啟：${folder}`);
  return `${root.replace(/[/\\]$/, '')}/cases/${folder}`;
}

// The absolute path of a case file, for handing it to another program.
export function caseFilePath(root: string, folder: string, relativePath: string): string {
  if (!isCaseFilePath(relativePath)) {
    throw new Error(`檔案的位置不正確，無法開啟：${relativePath}`);
  }
  return `${caseFolderPath(root, folder)}/${relativePath}`;
}
