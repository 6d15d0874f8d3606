import { isDesktop } from './host';

// Where an image element finds a file of a case in the desktop program: the host serves it
// straight from the data folder, so its bytes never pass through the page's script. With
// `maxSide` the host answers a downscaled copy (the longer side at most that many pixels).
// Undefined in a plain browser, whose folder lives in memory.
export function caseFileAddress(
  root: string,
  folder: string,
  relativePath: string,
  maxSide?: number,
): string | undefined {
  if (!isDesktop()) return undefined;
  const query = new URLSearchParams({ root, path: `cases/${folder}/${relativePath}` });
  if (maxSide !== undefined) query.set('max', String(maxSide));
  return `/__host__/case_file?${query}`;
}

// The absolute path of a case file, for handing it to another program.
export function caseFilePath(root: string, folder: string, relativePath: string): string {
  return `${root.replace(/[/\\]$/, '')}/cases/${folder}/${relativePath}`;
}
