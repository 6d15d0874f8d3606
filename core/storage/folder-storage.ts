// The data folder as the page sees it: relative "/"-separated paths, and one error type.

export type FolderStorage = {
  exists(path: string): Promise<boolean>;
  readText(path: string): Promise<string | null>;
  // What paths.map(readText) gives, one promise per path, from a backend for which one call
  // for many files costs less than a call each. Optional: callers fall back to readText.
  readTexts?(paths: readonly string[]): Promise<string | null>[];
  // What readTexts gives, except for a file still at the version the caller last read (known[i],
  // '' for none): that one answers `same` and is not read. Optional: callers fall back to
  // readTexts and read everything.
  readChangedTexts?(paths: readonly string[], known: readonly string[]): Promise<VersionedText>[];
  // With `replacing`, the text is a JSON document saved over the version whose "updatedAt" the
  // save read ("" for none): a later one on disk fails the write with code "conflict". The host
  // also keeps a later one that slips in at the last moment as a conflict copy.
  writeText(path: string, text: string, replacing?: string): Promise<void>;
  readBytes(path: string): Promise<Uint8Array | null>;
  writeBytes(path: string, bytes: Uint8Array): Promise<void>;
  // The empty path names the data folder itself (a backup walks it from there).
  listDirs(path: string): Promise<string[]>;
  listFiles(path: string): Promise<string[]>;
  // What paths.map(listFiles) gives, for many folders in one call; the empty path names the
  // data folder itself. Optional: callers fall back to listFiles.
  listFilesMany?(paths: readonly string[]): Promise<string[]>[];
  // Whether the data folder itself is there and can be read: an unmounted network drive or a
  // cloud folder not yet synced must not pass for an empty folder. Absent: always there.
  isReachable?(): Promise<boolean>;
  mkdir(path: string): Promise<void>;
  remove(path: string): Promise<void>;
  // Gives a file or folder (with everything in it) a new path in one step. Never replaces: a
  // `to` that is there already fails, as does a `from` that is not, and nothing moves.
  rename(from: string, to: string): Promise<void>;
};

// A file's text with the version it was read at; an empty version names none, and the file is
// read in full next time.
export type VersionedText =
  { same: true } | { same?: undefined; text: string | null; version: string };

export type StorageErrorCode = 'io' | 'invalid-path' | 'conflict';

// The text of a document's "updatedAt", or null when it is not a JSON object with one.
export function stampInText(text: string | null): string | null {
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text.replace(/^\uFEFF/, ''));
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
    const stamp = (value as { updatedAt?: unknown }).updatedAt;
    return typeof stamp === 'string' ? stamp : null;
  } catch {
    return null;
  }
}

export const changedSinceReadMessage = '檔案在讀取之後被其他裝置修改，尚未儲存';

export class StorageError extends Error {
  override readonly name = 'StorageError';
  readonly code: StorageErrorCode;
  // What exactly went wrong, for the person who mends it (a JSON parser's own words).
  readonly detail: string;

  constructor(message: string, code: StorageErrorCode = 'io', detail = '') {
    super(message);
    this.code = code;
    this.detail = detail;
  }
}

export function isStorageError(error: unknown, code?: StorageErrorCode): error is StorageError {
  return error instanceof StorageError && (code === undefined || error.code === code);
}

const drivePrefix = /^[A-Za-z]:/;

// "." and ".." lead out of the name's own place, and an empty one is no name at all.
const isSegment = (segment: string) => segment !== '' && segment !== '.' && segment !== '..';

// A name that stays one name in the folder on every computer sharing it: no separator of any
// system, and no NUL, at which the host's system calls would cut it short.
export function isPlainName(name: string): boolean {
  return isSegment(name) && !/[/\\\0]/.test(name);
}

// Both backends refuse the same paths before doing anything, so a bad path fails alike in every
// mode. Returns the path unchanged.
export function checkPath(path: string): string {
  const isValid =
    path !== '' &&
    !path.startsWith('/') &&
    !drivePrefix.test(path) &&
    path.split('/').every(isSegment);
  if (!isValid) throw new StorageError(`不合法的路徑：${path}`, 'invalid-path');
  return path;
}

// A folder to list: a path as checkPath takes it, or the empty path for the data folder itself.
export function checkFolderPath(path: string): string {
  return path === '' ? path : checkPath(path);
}
