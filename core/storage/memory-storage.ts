// A data folder that lives only as long as the page: browser test mode and the demo.
import {
  changedSinceReadMessage,
  checkFolderPath,
  checkPath,
  type FolderStorage,
  StorageError,
  stampInText,
} from './folder-storage';

function ancestors(path: string): string[] {
  const segments = path.split('/');
  return segments.slice(0, -1).map((_, i) => segments.slice(0, i + 1).join('/'));
}

function childNames(paths: Iterable<string>, folder: string): string[] {
  // The empty folder name is the data folder itself.
  const prefix = folder === '' ? '' : `${folder}/`;
  const names: string[] = [];
  for (const path of paths) {
    if (!path.startsWith(prefix)) continue;
    const rest = path.slice(prefix.length);
    if (!rest.includes('/')) names.push(rest);
  }
  return names.sort();
}

export class MemoryStorage implements FolderStorage {
  // Copies on the way in and out, so that a caller changing its array cannot change the folder.
  private readonly files = new Map<string, Uint8Array>();
  private readonly dirs = new Set<string>();

  async exists(path: string): Promise<boolean> {
    checkPath(path);
    return this.files.has(path) || this.dirs.has(path);
  }

  async readText(path: string): Promise<string | null> {
    const bytes = await this.readBytes(path);
    return bytes === null ? null : new TextDecoder().decode(bytes);
  }

  async writeText(path: string, text: string, replacing?: string): Promise<void> {
    if (replacing !== undefined) {
      const stamp = stampInText(await this.readText(path));
      if (stamp !== null && stamp > replacing) {
        throw new StorageError(changedSinceReadMessage, 'conflict');
      }
    }
    await this.writeBytes(path, new TextEncoder().encode(text));
  }

  async readBytes(path: string): Promise<Uint8Array | null> {
    checkPath(path);
    const bytes = this.files.get(path);
    return bytes === undefined ? null : bytes.slice();
  }

  async writeBytes(path: string, bytes: Uint8Array): Promise<void> {
    checkPath(path);
    for (const folder of ancestors(path)) this.dirs.add(folder);
    this.files.set(path, bytes.slice());
  }

  async listDirs(path: string): Promise<string[]> {
    checkFolderPath(path);
    return childNames(this.dirs, path);
  }

  async listFiles(path: string): Promise<string[]> {
    checkFolderPath(path);
    return childNames(this.files.keys(), path);
  }

  listFilesMany(paths: readonly string[]): Promise<string[]>[] {
    return paths.map((path) => this.listFiles(path));
  }

  async mkdir(path: string): Promise<void> {
    checkPath(path);
    for (const folder of ancestors(path)) this.dirs.add(folder);
    this.dirs.add(path);
  }

  async rename(from: string, to: string): Promise<void> {
    checkPath(from);
    checkPath(to);
    if (!this.files.has(from) && !this.dirs.has(from)) {
      throw new StorageError(`找不到 ${from}，無法改名`, 'io');
    }
    if (this.files.has(to) || this.dirs.has(to)) {
      throw new StorageError(`${to} 已經存在，無法改名`, 'io');
    }
    if (to.startsWith(`${from}/`)) throw new StorageError(`不能把 ${from} 移到它自己裡面`, 'io');
    const moved = (path: string) =>
      path === from ? to : path.startsWith(`${from}/`) ? to + path.slice(from.length) : null;
    for (const [path, bytes] of [...this.files]) {
      const next = moved(path);
      if (next === null) continue;
      this.files.delete(path);
      this.files.set(next, bytes);
    }
    for (const path of [...this.dirs]) {
      const next = moved(path);
      if (next === null) continue;
      this.dirs.delete(path);
      this.dirs.add(next);
    }
    for (const folder of ancestors(to)) this.dirs.add(folder);
  }

  async remove(path: string): Promise<void> {
    checkPath(path);
    const prefix = `${path}/`;
    for (const file of [...this.files.keys()]) {
      if (file === path || file.startsWith(prefix)) this.files.delete(file);
    }
    for (const folder of [...this.dirs]) {
      if (folder === path || folder.startsWith(prefix)) this.dirs.delete(folder);
    }
  }
}
