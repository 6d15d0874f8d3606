// The phone build's data folder: a folder in the browser's origin private file system, the one
// place a web app on a phone can keep files that outlive a reload. Same path rule, errors and
// conflict rule as the other backends.
import {
  changedSinceReadMessage,
  checkPath,
  type FolderStorage,
  StorageError,
  stampInText,
} from './folder-storage';

// The name `mobile_data_root` gives the desktop host's device folder; the phone build uses it too.
export const deviceFolderName = '案件資料';

type FileAction = 'read' | 'write';

const notSaved = (action: FileAction) => (action === 'write' ? '，尚未儲存' : '');

export function missingDeviceFolderMessage(root: string): string {
  return `找不到手機資料夾「${root}」：瀏覽器的網站資料可能已被清除，請從備份還原`;
}

// The engine's exceptions in the words a fitter can act on; the engine's own stay in brackets.
function engineFailure(error: unknown, action: FileAction): StorageError {
  if (error instanceof StorageError) return error;
  const name = error instanceof Error || error instanceof DOMException ? error.name : '';
  const said = error instanceof Error || error instanceof DOMException ? error.message : '';
  const words = said ? `（${name}: ${said}）` : name ? `（${name}）` : '';
  switch (name) {
    case 'QuotaExceededError':
      return new StorageError(`手機儲存空間不足${notSaved(action)}：請清出空間後再試一次${words}`);
    case 'TypeMismatchError':
      return new StorageError(
        `資料夾裡有同名的檔案或資料夾擋住${notSaved(action)}：請檢查資料夾的內容${words}`,
      );
    case 'NoModificationAllowedError':
    case 'InvalidStateError':
      return new StorageError(
        `檔案正被另一個視窗使用${notSaved(action)}：請關閉其他開著案匣的分頁後再試一次${words}`,
      );
    case 'TypeError':
      return new StorageError(`檔名不合法${notSaved(action)}：請改用其他名稱${words}`);
    default:
      return new StorageError(
        `檔案${action === 'write' ? '儲存' : '讀取'}失敗${notSaved(action)}：請再試一次${words}`,
      );
  }
}

const errorName = (error: unknown) =>
  error instanceof Error || error instanceof DOMException ? error.name : '';
const isNotFound = (error: unknown) => errorName(error) === 'NotFoundError';
// A file where a folder is asked for, or the other way round.
const isMismatch = (error: unknown) => errorName(error) === 'TypeMismatchError';

// A writable stream keeps what it is given in a copy of its own and puts it in place only when
// closed: a page closed mid-write leaves the old file whole.
async function writeThroughStream(
  folder: FileSystemDirectoryHandle,
  name: string,
  bytes: Uint8Array,
) {
  const handle = await folder.getFileHandle(name, { create: true });
  const stream = await handle.createWritable();
  try {
    await stream.write(bytes as Uint8Array<ArrayBuffer>);
  } catch (error) {
    await stream.abort().catch(() => {});
    throw error;
  }
  await stream.close();
}

// Engines without writable streams (Safari before 26) write only from a worker, through an
// access handle that changes the file in place; the worker writes a hidden copy beside it and
// moves that over the file, which the engine does in one step. Self-contained: it runs as the
// worker's whole source.
function writerWorker() {
  const post = (message: unknown) => (self as unknown as Worker).postMessage(message);
  self.onmessage = async (event: MessageEvent) => {
    const { id, root, folders, name, bytes } = event.data;
    try {
      let folder = await (await navigator.storage.getDirectory()).getDirectoryHandle(root);
      for (const part of folders) folder = await folder.getDirectoryHandle(part, { create: true });
      const temporary = `.${name}.${Math.random().toString(36).slice(2)}.tmp`;
      const file = await folder.getFileHandle(temporary, { create: true });
      try {
        type Access = {
          truncate(size: number): void;
          write(bytes: Uint8Array, options: { at: number }): number;
          flush(): void;
          close(): void;
        };
        const access = await (
          file as unknown as { createSyncAccessHandle(): Promise<Access> }
        ).createSyncAccessHandle();
        try {
          access.truncate(0);
          access.write(bytes, { at: 0 });
          access.flush();
        } finally {
          access.close();
        }
        await (file as unknown as { move(name: string): Promise<void> }).move(name);
      } catch (error) {
        await folder.removeEntry(temporary).catch(() => {});
        throw error;
      }
      post({ id });
    } catch (error) {
      const { name: kind, message } = error as Error;
      post({ id, error: { name: kind, message } });
    }
  };
}

// One worker for all writes of the page, made at the first write that needs it.
let writerThread: Worker | undefined;
let lastWriteId = 0;
const writesWaiting = new Map<number, { resolve(): void; reject(error: unknown): void }>();

function writerThreadOf(): Worker {
  if (writerThread) return writerThread;
  const source = `(${writerWorker.toString()})()`;
  const thread = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  thread.onmessage = (event: MessageEvent) => {
    const { id, error } = event.data;
    const waiting = writesWaiting.get(id);
    writesWaiting.delete(id);
    if (!error) waiting?.resolve();
    else waiting?.reject(Object.assign(new Error(error.message), { name: error.name }));
  };
  writerThread = thread;
  return thread;
}

function writeThroughWorker(root: string, folders: string[], name: string, bytes: Uint8Array) {
  const id = ++lastWriteId;
  return new Promise<void>((resolve, reject) => {
    writesWaiting.set(id, { resolve, reject });
    // A copy goes over, so the caller's array stays whole.
    const copy = bytes.slice();
    writerThreadOf().postMessage({ id, root, folders, name, bytes: copy }, [copy.buffer]);
  });
}

export type OpfsWriter = 'stream' | 'worker';

export const canUseOpfs = (): boolean =>
  typeof navigator !== 'undefined' && typeof navigator.storage?.getDirectory === 'function';

// The way this engine can write: a writable stream where it has one, else the worker.
function writerOf(): OpfsWriter {
  return typeof FileSystemFileHandle !== 'undefined' &&
    'createWritable' in FileSystemFileHandle.prototype
    ? 'stream'
    : 'worker';
}

type Entry = FileSystemDirectoryHandle | FileSystemFileHandle;

const parentOf = (path: string) => path.split('/').slice(0, -1);
const nameOf = (path: string) => path.slice(path.lastIndexOf('/') + 1);

// Listings leave out names that begin with ".", as the desktop host's do: the worker's copies
// in the making are named so.
async function namesIn(folder: FileSystemDirectoryHandle, kind: 'file' | 'directory') {
  const names: string[] = [];
  for await (const [name, entry] of folder.entries()) {
    if (entry.kind === kind && !name.startsWith('.')) names.push(name);
  }
  return names.sort();
}

// Two windows of the app on one device must not both pass the stamp check and then both write.
async function exclusively<T>(key: string, work: () => Promise<T>): Promise<T> {
  const locks = typeof navigator === 'undefined' ? undefined : navigator.locks;
  return locks ? locks.request(key, work) : work();
}

export class OpfsStorage implements FolderStorage {
  readonly root: string;
  private readonly writer: OpfsWriter;

  // `root` is a folder at the top of the origin's private file system; `writer` is for tests
  // that run both ways of writing in one engine.
  constructor(root: string, writer: OpfsWriter = writerOf()) {
    this.root = root;
    this.writer = writer;
  }

  // The data folder itself is never made by a write: gone, it is told, not quietly remade empty.
  private async rootFolder(action: FileAction): Promise<FileSystemDirectoryHandle> {
    try {
      return await (await navigator.storage.getDirectory()).getDirectoryHandle(this.root);
    } catch (error) {
      if (isNotFound(error)) throw new StorageError(missingDeviceFolderMessage(this.root));
      throw engineFailure(error, action);
    }
  }

  // The folder at `parts`, made when asked; null when it is not there.
  private async folderAt(
    parts: readonly string[],
    action: FileAction,
    create = false,
  ): Promise<FileSystemDirectoryHandle | null> {
    let folder = await this.rootFolder(action);
    try {
      for (const part of parts) folder = await folder.getDirectoryHandle(part, { create });
      return folder;
    } catch (error) {
      if (isNotFound(error) || (!create && isMismatch(error))) return null;
      throw engineFailure(error, action);
    }
  }

  private async entryAt(path: string, action: FileAction): Promise<Entry | null> {
    const folder = await this.folderAt(parentOf(path), action);
    if (!folder) return null;
    const name = nameOf(path);
    for (const kind of ['file', 'directory'] as const) {
      try {
        return kind === 'file'
          ? await folder.getFileHandle(name)
          : await folder.getDirectoryHandle(name);
      } catch (error) {
        if (!isNotFound(error) && !isMismatch(error)) throw engineFailure(error, action);
      }
    }
    return null;
  }

  async exists(path: string): Promise<boolean> {
    checkPath(path);
    return (await this.entryAt(path, 'read')) !== null;
  }

  async readBytes(path: string): Promise<Uint8Array | null> {
    checkPath(path);
    const entry = await this.entryAt(path, 'read');
    if (entry?.kind !== 'file') return null;
    try {
      return new Uint8Array(await (await (entry as FileSystemFileHandle).getFile()).arrayBuffer());
    } catch (error) {
      if (isNotFound(error)) return null;
      throw engineFailure(error, 'read');
    }
  }

  async readText(path: string): Promise<string | null> {
    const bytes = await this.readBytes(path);
    if (bytes === null) return null;
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch {
      throw new StorageError('檔案不是 UTF-8 文字，無法讀取');
    }
  }

  async writeBytes(path: string, bytes: Uint8Array): Promise<void> {
    checkPath(path);
    await exclusively(this.lockName(path), () => this.put(path, bytes));
  }

  async writeText(path: string, text: string, replacing?: string): Promise<void> {
    checkPath(path);
    await exclusively(this.lockName(path), async () => {
      if (replacing !== undefined) {
        const stamp = stampInText(await this.readText(path).catch(() => null));
        if (stamp !== null && stamp > replacing) {
          throw new StorageError(changedSinceReadMessage, 'conflict');
        }
      }
      await this.put(path, new TextEncoder().encode(text));
    });
  }

  private lockName(path: string): string {
    return `vossara-case-manager:${this.root}/${path}`;
  }

  private async put(path: string, bytes: Uint8Array): Promise<void> {
    const folders = parentOf(path);
    const folder = await this.folderAt(folders, 'write', true);
    try {
      if (this.writer === 'stream' && folder) await writeThroughStream(folder, nameOf(path), bytes);
      else await writeThroughWorker(this.root, folders, nameOf(path), bytes);
    } catch (error) {
      throw engineFailure(error, 'write');
    }
  }

  // The empty path lists the data folder itself.
  private async list(path: string, kind: 'file' | 'directory'): Promise<string[]> {
    const folder = await this.folderAt(path === '' ? [] : checkPath(path).split('/'), 'read');
    if (!folder) return [];
    try {
      return await namesIn(folder, kind);
    } catch (error) {
      if (isNotFound(error)) return [];
      throw engineFailure(error, 'read');
    }
  }

  listDirs(path: string): Promise<string[]> {
    return this.list(path, 'directory');
  }

  listFiles(path: string): Promise<string[]> {
    return this.list(path, 'file');
  }

  listFilesMany(paths: readonly string[]): Promise<string[]>[] {
    return paths.map((path) => this.list(path, 'file'));
  }

  async isReachable(): Promise<boolean> {
    try {
      await this.rootFolder('read');
      return true;
    } catch {
      return false;
    }
  }

  async mkdir(path: string): Promise<void> {
    checkPath(path);
    await this.folderAt(path.split('/'), 'write', true);
  }

  async remove(path: string): Promise<void> {
    checkPath(path);
    const folder = await this.folderAt(parentOf(path), 'write');
    if (!folder) return;
    try {
      await folder.removeEntry(nameOf(path), { recursive: true });
    } catch (error) {
      if (!isNotFound(error)) throw engineFailure(error, 'write');
    }
  }

  // Engines move files, not folders: a folder's files move one by one into the new folder, its
  // own files last, so an interrupted move leaves every file in one place or the other and the
  // folder's case.json with the files it names for longest.
  async rename(from: string, to: string): Promise<void> {
    checkPath(from);
    checkPath(to);
    const entry = await this.entryAt(from, 'write');
    if (!entry) throw new StorageError(`找不到 ${from}，無法改名`, 'io');
    if (await this.entryAt(to, 'write')) throw new StorageError(`${to} 已經存在，無法改名`, 'io');
    if (to.startsWith(`${from}/`)) throw new StorageError(`不能把 ${from} 移到它自己裡面`, 'io');
    try {
      await this.moveEntry(entry, to);
      if (entry.kind === 'directory') await this.remove(from);
    } catch (error) {
      throw engineFailure(error, 'write');
    }
  }

  private async moveEntry(entry: Entry, to: string): Promise<void> {
    const target = await this.folderAt(
      entry.kind === 'file' ? parentOf(to) : to.split('/'),
      'write',
      true,
    );
    if (!target) throw new StorageError(`無法建立 ${to}`, 'io');
    if (entry.kind === 'file') {
      await moveFile(entry as FileSystemFileHandle, target, nameOf(to));
      return;
    }
    const folder = entry as FileSystemDirectoryHandle;
    for (const name of await namesIn(folder, 'directory')) {
      await this.moveEntry(await folder.getDirectoryHandle(name), `${to}/${name}`);
    }
    for (const name of await namesIn(folder, 'file')) {
      await moveFile(await folder.getFileHandle(name), target, name);
    }
  }
}

type Movable = { move?(folder: FileSystemDirectoryHandle, name: string): Promise<void> };

// A move where the engine has one; else a copy then removal of the original.
async function moveFile(
  file: FileSystemFileHandle,
  folder: FileSystemDirectoryHandle,
  name: string,
) {
  const movable = file as unknown as Movable;
  if (typeof movable.move === 'function') {
    await movable.move(folder, name);
    return;
  }
  throw new StorageError('這個瀏覽器無法搬移檔案，請更新瀏覽器');
}

// The phone build's data folder, made the first time, as `mobile_data_root` makes the desktop
// host's. The browser is asked to keep it through storage pressure; it may say no.
export async function openDeviceFolder(): Promise<string> {
  if (!canUseOpfs()) throw new StorageError('這個瀏覽器無法在手機上保存資料，請更新瀏覽器');
  const top = await navigator.storage.getDirectory();
  await top.getDirectoryHandle(deviceFolderName, { create: true });
  navigator.storage.persist?.().catch(() => false);
  return deviceFolderName;
}
