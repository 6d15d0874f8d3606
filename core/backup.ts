// A whole data folder as one zip: made on a phone (whose folder lives in the browser's private
// storage), restored into a folder not yet set up, or taken into an open desktop folder by the
// legacy import's rules. A zip to read is untrusted: every entry is checked before anything is
// written.
import { type UnzipFileInfo, unzipSync, type Zippable, zipSync } from 'fflate';
import { newCustomer } from './builders';
import {
  applyLegacyImport,
  customerKey,
  isUsableCaseNumber,
  type LegacyImportResult,
  type LegacyPlan,
  type PlannedCase,
  unusableNumber,
} from './legacy-import';
import type { Customer } from './records';
import {
  type CaseRepository,
  caseFileName,
  casesFolder,
  customerBookPath,
  parseCaseText,
  parseCustomerBookText,
  settingsPath,
} from './repository';
import { checkPath, type FolderStorage, isPlainName, StorageError } from './storage/folder-storage';
import { parseConflictCopy } from './sync-conflicts';

// The one folder a backup's entries sit in, so that unzipping it by hand gives a folder.
export const backupFolderName = '案件資料';

export const notBackupMessage = '這不是案匣的備份檔';
export const setUpFolderMessage = '這個資料夾已有資料，只能還原到尚未設定的資料夾';
export const notSetUpMessage = '資料夾尚未設定，沒有可以備份的資料';
export const unreadableCase = 'case.json 無法讀取（不是合法的 JSON 或欄位不對），未匯入';
export const badEntryMessage = (name: string) =>
  `備份檔裡有不合法的路徑：${name.replace(/\0/g, '\\0')}，沒有寫入任何檔案`;

// Past these a zip is taken for a zip bomb: what it says it holds is refused before unpacking.
export const maxBackupEntries = 200_000;
export const maxBackupBytes = 4 * 1024 ** 3;
export const tooLargeMessage = '備份檔解開後太大或檔案太多，可能已損壞，沒有寫入任何檔案';
// How much a restore unpacks at once, so that a folder of photos is never all in memory twice.
const unpackedPerBatch = 32 * 1024 ** 2;

type Progress = (done: number, total: number) => void;

// Already compressed: deflating them again costs time and saves nothing.
const compressedFile =
  /\.(jpe?g|png|gif|webp|heic|heif|avif|pdf|zip|gz|mp4|mov|m4a|mp3|docx|xlsx|pptx)$/i;

// Every file under `folder` ('' for the data folder itself), by its path in the data folder.
export async function folderFiles(storage: FolderStorage, folder = ''): Promise<string[]> {
  const inside = (name: string) => (folder === '' ? name : `${folder}/${name}`);
  const files = (await storage.listFiles(folder)).map(inside);
  for (const dir of await storage.listDirs(folder)) {
    files.push(...(await folderFiles(storage, inside(dir))));
  }
  return files;
}

// Every file of the data folder, under backupFolderName/: text deflated, pictures and PDFs
// stored. The zip is built in memory; `onProgress` counts files read.
export async function makeBackup(
  storage: FolderStorage,
  onProgress?: Progress,
): Promise<Uint8Array> {
  if (!(await storage.exists(settingsPath))) throw new StorageError(notSetUpMessage, 'io');
  const paths = await folderFiles(storage);
  const entries: Zippable = {};
  for (const [i, path] of paths.entries()) {
    const bytes = await storage.readBytes(path);
    // Gone since the listing: no longer part of the folder.
    if (bytes !== null) {
      entries[`${backupFolderName}/${path}`] = [
        bytes,
        { level: compressedFile.test(path) ? 0 : 6 },
      ];
    }
    onProgress?.(i + 1, paths.length);
  }
  return zipSync(entries);
}

// An entry's place in the data folder, and its name and declared size in the zip.
type BackupEntry = { name: string; size: number };

// The zip's files by their path in the data folder.
type BackupIndex = Map<string, BackupEntry>;

// One name in the zip: every segment a plain name, so that no entry reaches outside the folder
// it is written into, on any system.
function checkEntryName(name: string): void {
  const path = name.endsWith('/') ? name.slice(0, -1) : name;
  try {
    checkPath(path);
  } catch {
    throw new StorageError(badEntryMessage(name), 'invalid-path');
  }
  if (!path.split('/').every(isPlainName)) {
    throw new StorageError(badEntryMessage(name), 'invalid-path');
  }
}

// What the zip says it holds, read from its directory without unpacking anything.
function entriesOf(zip: Uint8Array): UnzipFileInfo[] {
  const entries: UnzipFileInfo[] = [];
  let total = 0;
  let tooLarge = false;
  try {
    unzipSync(zip, {
      filter: (entry) => {
        entries.push(entry);
        total += entry.originalSize;
        tooLarge = entries.length > maxBackupEntries || total > maxBackupBytes;
        if (tooLarge) throw new Error('too large');
        return false;
      },
    });
  } catch (error) {
    if (tooLarge) throw new StorageError(tooLargeMessage, 'io');
    throw new StorageError(notBackupMessage, 'io', error instanceof Error ? error.message : '');
  }
  return entries;
}

// The files of a backup of ours: settings.json at the top, or under one top folder (which is then
// taken off). Entries outside that folder (a packer's own, such as __MACOSX/) are left out, and
// folder entries are skipped.
function indexBackup(zip: Uint8Array): BackupIndex {
  const entries = entriesOf(zip);
  for (const { name } of entries) checkEntryName(name);
  const files = entries.filter(({ name }) => !name.endsWith('/'));
  const tops = new Set(
    files.flatMap(({ name }) => {
      const top = name.split('/');
      return top.length === 2 && top[1] === settingsPath ? [`${top[0]}/`] : [];
    }),
  );
  const top = files.some(({ name }) => name === settingsPath)
    ? ''
    : tops.size === 1
      ? ([...tops][0] as string)
      : null;
  if (top === null) throw new StorageError(notBackupMessage, 'io');
  const index: BackupIndex = new Map();
  for (const { name, originalSize } of files) {
    if (name.startsWith(top)) index.set(name.slice(top.length), { name, size: originalSize });
  }
  return index;
}

// The named entries unpacked, each no larger than its declared size.
function unpack(zip: Uint8Array, names: readonly string[]): (name: string) => Uint8Array {
  const wanted = new Set(names);
  let unpacked: Record<string, Uint8Array>;
  try {
    unpacked = unzipSync(zip, { filter: ({ name }) => wanted.has(name) });
  } catch (error) {
    throw new StorageError(
      '備份檔已損壞，無法解開',
      'io',
      error instanceof Error ? error.message : '',
    );
  }
  return (name) => {
    const bytes = unpacked[name];
    if (!bytes) throw new StorageError(`備份檔已損壞，找不到 ${name}`, 'io');
    return bytes;
  };
}

// Paths in batches of at most unpackedPerBatch declared bytes (one larger file alone).
function batches(index: BackupIndex, paths: readonly string[]): string[][] {
  const all: string[][] = [];
  let batch: string[] = [];
  let size = 0;
  for (const path of paths) {
    const entrySize = index.get(path)?.size ?? 0;
    if (batch.length > 0 && size + entrySize > unpackedPerBatch) {
      all.push(batch);
      batch = [];
      size = 0;
    }
    batch.push(path);
    size += entrySize;
  }
  if (batch.length > 0) all.push(batch);
  return all;
}

// Restores a backup made by makeBackup into a folder that is not set up, overwriting what an
// earlier, interrupted restore left. settings.json, whose presence marks the folder as set up,
// is written last, so that a restore cut short can simply be done again. A set-up folder, a file
// that is no backup of ours, an entry whose path could lead anywhere else and a zip that says it
// unpacks to too much are all refused before anything is written. `onProgress` counts files.
export async function restoreBackup(
  storage: FolderStorage,
  zip: Uint8Array,
  onProgress?: Progress,
): Promise<void> {
  if (await storage.exists(settingsPath)) throw new StorageError(setUpFolderMessage, 'conflict');
  const index = indexBackup(zip);
  const paths = [...index.keys()].filter((path) => path !== settingsPath);
  paths.push(settingsPath);
  let done = 0;
  for (const batch of batches(index, paths)) {
    const bytesOf = unpack(
      zip,
      batch.map((path) => index.get(path)?.name ?? ''),
    );
    for (const path of batch) {
      await storage.writeBytes(path, bytesOf(index.get(path)?.name ?? ''));
      onProgress?.(++done, paths.length);
    }
  }
}

// A case of a backup, with the other files of its folder: their entries in the zip and their
// paths inside the case folder, which the record's relativePaths name.
export type BackupCase = PlannedCase & { files: { entry: string; relativePath: string }[] };

// A backup read for import; it keeps the zip, so that each case's files are unpacked only as the
// case is written.
export type BackupPlan = LegacyPlan<BackupCase> & { zip: Uint8Array };

type Json = Record<string, unknown>;

// The backup's customer, its text fields as they are, under a new id: an id taken from another
// folder could already name another customer here.
function customerFrom(raw: Json): Customer {
  const fresh = newCustomer();
  const given = Object.keys(fresh).filter((key) => key !== 'id' && typeof raw[key] === 'string');
  return { ...fresh, ...Object.fromEntries(given.map((key) => [key, raw[key]])) };
}

// The case folders of the backup, each with its case.json and its other files (conflict copies of
// case.json left out).
function caseFoldersOf(index: BackupIndex): Map<string, { caseFile?: string; files: string[] }> {
  const folders = new Map<string, { caseFile?: string; files: string[] }>();
  for (const path of [...index.keys()].sort()) {
    const [top, folder, ...rest] = path.split('/');
    if (top !== casesFolder || folder === undefined || rest.length === 0) continue;
    const relativePath = rest.join('/');
    const found = folders.get(folder) ?? { files: [] };
    folders.set(folder, found);
    if (relativePath === caseFileName) found.caseFile = path;
    else if (rest.length > 1 || !parseConflictCopy(relativePath, caseFileName)) {
      found.files.push(relativePath);
    }
  }
  return folders;
}

// Reads a backup for import into an open folder: its customers (keyed by name and phone, as the
// legacy import keys them) and its cases with their files; a case.json that cannot be read is
// skipped with the reason. The backup's settings and order library are not brought in. Refuses
// what restoreBackup refuses of the zip itself; nothing is written.
export function planBackupImport(zip: Uint8Array): BackupPlan {
  const index = indexBackup(zip);
  const folders = caseFoldersOf(index);
  const entryOf = (path: string) => index.get(path)?.name ?? '';
  const caseFiles = [...folders.values()].flatMap(({ caseFile }) => (caseFile ? [caseFile] : []));
  const documents = [...caseFiles, ...(index.has(customerBookPath) ? [customerBookPath] : [])];
  const bytesOf = unpack(zip, documents.map(entryOf));
  const textOf = (path: string) => new TextDecoder().decode(bytesOf(entryOf(path)));

  const plan: BackupPlan = { customers: [], cases: [], skipped: [], zip };
  const book = index.has(customerBookPath) ? parseCustomerBookText(textOf(customerBookPath)) : null;
  const keyOfId = new Map<string, string>();
  const planned = new Set<string>();
  for (const raw of (book?.customers ?? []) as unknown as Json[]) {
    if (typeof raw.name !== 'string' || raw.name.trim() === '') continue;
    const customer = customerFrom(raw);
    const key = customerKey(customer.name, customer.phone);
    if (typeof raw.id === 'string') keyOfId.set(raw.id, key);
    if (planned.has(key)) continue;
    planned.add(key);
    plan.customers.push({ key, customer });
  }

  for (const [folder, { caseFile, files }] of folders) {
    if (!caseFile) continue;
    let record: ReturnType<typeof parseCaseText>;
    try {
      record = parseCaseText(textOf(caseFile), `${folder}/${caseFileName}`);
    } catch {
      plan.skipped.push({ id: folder, reason: unreadableCase });
      continue;
    }
    if (!record) continue;
    if (!isUsableCaseNumber(record.id)) {
      plan.skipped.push({
        id: Array.from(record.id).slice(0, 64).join(''),
        reason: unusableNumber,
      });
      continue;
    }
    plan.cases.push({
      record,
      // A case whose customer is not in the book keeps its customer id and comes in without one.
      customerKey: keyOfId.get(record.customerId) ?? '',
      files: files.map((relativePath) => ({
        entry: entryOf(`${casesFolder}/${folder}/${relativePath}`),
        relativePath,
      })),
    });
  }
  return plan;
}

// Writes the plan as applyLegacyImport writes a legacy one (customers matched by name and phone,
// numbers the folder has skipped), then each created case's files at the same paths inside its
// new folder, so that the record's relativePaths stay right.
export function applyBackupImport(
  repo: CaseRepository,
  plan: BackupPlan,
  onProgress?: Progress,
): Promise<LegacyImportResult> {
  return applyLegacyImport(repo, plan, onProgress, async (folder, { files }) => {
    if (files.length === 0) return;
    const bytesOf = unpack(
      plan.zip,
      files.map(({ entry }) => entry),
    );
    for (const { entry, relativePath } of files) {
      const path = checkPath(repo.casePath(folder, relativePath));
      await repo.storage.writeBytes(path, bytesOf(entry));
    }
  });
}
