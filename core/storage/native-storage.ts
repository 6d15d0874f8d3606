// One data folder on disk, reached through the host's file commands.

import {
  changedSinceReadMessage,
  checkFolderPath,
  checkPath,
  type FolderStorage,
  StorageError,
  type VersionedText,
} from './folder-storage';
import { invoke as hostInvoke } from './host-bridge';
import {
  changedSinceReadText,
  describeHostFailure,
  type FileAction,
  outsideRootText,
} from './host-errors';

export type HostInvoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

const fallbackMessage = '檔案操作失敗';

function hostFailure(reason: unknown, root: string, action: FileAction): StorageError {
  let message = fallbackMessage;
  if (typeof reason === 'string') {
    if (reason !== '') message = reason;
  } else if (typeof reason === 'object' && reason !== null && 'message' in reason) {
    const text = (reason as { message: unknown }).message;
    if (typeof text === 'string' && text !== '') message = text;
  }
  if (message === changedSinceReadText) {
    return new StorageError(changedSinceReadMessage, 'conflict');
  }
  // Matched whole: other texts carry paths, which may hold any word.
  const code = message === outsideRootText ? 'invalid-path' : 'io';
  return new StorageError(describeHostFailure(message, root, action), code);
}

const writingCommands = new Set([
  'fs_write_text',
  'fs_write_bytes',
  'fs_mkdir',
  'fs_remove',
  'fs_rename',
]);

function toBytes(answer: unknown): Uint8Array | null {
  if (answer === null || answer === undefined) return null;
  if (answer instanceof Uint8Array) return answer;
  if (ArrayBuffer.isView(answer)) {
    return new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength);
  }
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (Array.isArray(answer)) return Uint8Array.from(answer as number[]);
  throw new StorageError(fallbackMessage);
}

// Enough files per call that messages cost little, few enough that answers come in while the
// host is still reading.
const textsPerCall = 100;

// One entry of fs_read_texts: the text, null for no file, or {error} with fs_read_text's text.
function textOf(entry: unknown, root: string): string | null {
  if (typeof entry === 'string' || entry === null) return entry;
  const reason = typeof entry === 'object' && 'error' in entry ? entry.error : undefined;
  throw hostFailure(reason, root, 'read');
}

// One entry of fs_read_texts given known versions: {same: true}, or the text with its version.
function versionedTextOf(entry: unknown, root: string): VersionedText {
  if (typeof entry === 'object' && entry !== null) {
    if ('same' in entry && entry.same === true) return { same: true };
    if ('version' in entry && typeof entry.version === 'string' && 'text' in entry) {
      return { text: textOf(entry.text, root), version: entry.version };
    }
  }
  return { text: textOf(entry, root), version: '' };
}

// Listings are short; fewer, larger messages cost least.
const listingsPerCall = 500;

// One entry of fs_list_files_many: the names, or {error} with fs_list_files's text.
function namesOf(entry: unknown, root: string): string[] {
  if (Array.isArray(entry)) return entry as string[];
  const reason =
    typeof entry === 'object' && entry !== null && 'error' in entry ? entry.error : undefined;
  throw hostFailure(reason, root, 'read');
}

export class NativeStorage implements FolderStorage {
  readonly root: string;
  private readonly invoke: HostInvoke;

  // The default reaches the host's bridge at call time, not at construction.
  constructor(root: string, invoke: HostInvoke = hostInvoke) {
    this.root = root;
    this.invoke = invoke;
  }

  private async call(
    cmd: string,
    path: string,
    extra?: Record<string, unknown>,
    check: (path: string) => string = checkPath,
  ): Promise<unknown> {
    check(path);
    try {
      return await this.invoke(cmd, { root: this.root, path, ...extra });
    } catch (reason) {
      throw hostFailure(reason, this.root, writingCommands.has(cmd) ? 'write' : 'read');
    }
  }

  async exists(path: string): Promise<boolean> {
    return (await this.call('fs_exists', path)) === true;
  }

  async readText(path: string): Promise<string | null> {
    return (await this.call('fs_read_text', path)) as string | null;
  }

  // Reloading a folder reads every case.json, and a message per file costs more than the
  // reading. The files go in slices, all sent at once, so that the page takes in the first
  // answers while the host still reads the rest.
  readTexts(paths: readonly string[]): Promise<string | null>[] {
    return this.batched('fs_read_texts', paths, checkPath, textsPerCall, () => ({}), textOf);
  }

  // The same, except that a file still at the version the page knows is not sent again.
  readChangedTexts(paths: readonly string[], known: readonly string[]): Promise<VersionedText>[] {
    return this.batched(
      'fs_read_texts',
      paths,
      checkPath,
      textsPerCall,
      (slice) => ({ known: slice.map((i) => known[i] ?? '') }),
      versionedTextOf,
    );
  }

  // Every case folder is looked into on each reload, for the copies a sync engine leaves; a
  // message per folder would cost more than the reading. The empty path is the folder itself.
  listFilesMany(paths: readonly string[]): Promise<string[]>[] {
    return this.batched(
      'fs_list_files_many',
      paths,
      checkFolderPath,
      listingsPerCall,
      () => ({}),
      namesOf,
    );
  }

  // One command over many paths in slices of `perCall`, one promise per path: a path refused
  // here or by the host fails alone.
  private batched<T>(
    cmd: string,
    paths: readonly string[],
    check: (path: string) => string,
    perCall: number,
    extra: (slice: readonly number[]) => Record<string, unknown>,
    entryOf: (entry: unknown, root: string) => T,
  ): Promise<T>[] {
    const results: Promise<T>[] = new Array(paths.length);
    const asked: number[] = [];
    for (const [i, path] of paths.entries()) {
      try {
        check(path);
        asked.push(i);
      } catch (reason) {
        results[i] = Promise.reject(reason);
      }
    }
    for (let start = 0; start < asked.length; start += perCall) {
      const slice = asked.slice(start, start + perCall);
      const sent = new Promise<unknown>((resolve) =>
        resolve(
          this.invoke(cmd, { root: this.root, paths: slice.map((i) => paths[i]), ...extra(slice) }),
        ),
      );
      const answer = sent.then(
        (entries) => (Array.isArray(entries) && entries.length === slice.length ? entries : null),
        (reason) => {
          throw hostFailure(reason, this.root, 'read');
        },
      );
      for (const [k, i] of slice.entries()) {
        results[i] = answer.then((entries) => entryOf(entries?.[k], this.root));
      }
    }
    return results;
  }

  // A folder renamed away or a network mount that is gone answers no to fs_exists; one we may
  // not read fails its listing.
  async isReachable(): Promise<boolean> {
    try {
      if ((await this.invoke('fs_exists', { root: this.root, path: '' })) !== true) return false;
      await this.invoke('fs_list_dirs', { root: this.root, path: '' });
      return true;
    } catch {
      return false;
    }
  }

  async writeText(path: string, text: string, replacing?: string): Promise<void> {
    await this.call(
      'fs_write_text',
      path,
      replacing === undefined ? { text } : { text, replacing },
    );
  }

  // A Uint8Array travels as a raw body; a plain array of numbers would go through JSON.
  async readBytes(path: string): Promise<Uint8Array | null> {
    return toBytes(await this.call('fs_read_bytes', path));
  }

  async writeBytes(path: string, bytes: Uint8Array): Promise<void> {
    await this.call('fs_write_bytes', path, { bytes });
  }

  async listDirs(path: string): Promise<string[]> {
    return (await this.call('fs_list_dirs', path, undefined, checkFolderPath)) as string[];
  }

  async listFiles(path: string): Promise<string[]> {
    return (await this.call('fs_list_files', path, undefined, checkFolderPath)) as string[];
  }

  async mkdir(path: string): Promise<void> {
    await this.call('fs_mkdir', path);
  }

  async remove(path: string): Promise<void> {
    await this.call('fs_remove', path);
  }

  async rename(from: string, to: string): Promise<void> {
    checkPath(to);
    await this.call('fs_rename', from, { to });
  }
}
