// Saves and loads the data folder's documents; knows the folder layout, nothing else.
import { newSettings } from './builders';
import {
  type CaseRecord,
  type Customer,
  currentSchemaVersion,
  nowStamp,
  type OrderLibraryItem,
  type Settings,
} from './records';
import {
  type FolderStorage,
  isPlainName,
  isStorageError,
  StorageError,
  type VersionedText,
} from './storage/folder-storage';
import {
  type ConflictCopy,
  conflictCopiesIn,
  parseConflictCopy,
  watchedDocuments,
} from './sync-conflicts';

export type CustomerBook = {
  schemaVersion: number;
  customers: Customer[];
  updatedAt: string;
};

export type OrderLibrary = {
  schemaVersion: number;
  items: OrderLibraryItem[];
  updatedAt: string;
};

export type CaseEntry = {
  folder: string;
  record: CaseRecord;
  // Copies of case.json a sync engine left beside it; absent when there are none.
  conflicts?: ConflictCopy[];
};

// A saved case. `renameFailure`: the case moved to another customer and its folder would have
// followed, but kept its old name for the reason given (the case itself is saved).
export type SavedCase = CaseEntry & { renameFailure?: string };

// What merging one customer into another did: the cases moved, in the order they were moved,
// and the folders among them that kept their old names (case number and reason).
export type CustomerMerge = {
  moved: CaseEntry[];
  renameFailures: { caseId: string; message: string }[];
};

// A case folder whose case.json cannot be read: its path in the data folder, the message for the
// user and, for whoever mends the file, the parser's own words.
export type UnreadableCase = { folder: string; path: string; message: string; detail: string };

export type CaseFileFolder = 'photos' | 'attachments';

const caseFileFolders: readonly string[] = ['photos', 'attachments'] satisfies CaseFileFolder[];

// A case file's path as writeCaseFile makes it: one name straight inside photos/ or attachments/.
// The paths come from case.json, which anyone sharing the folder can write, so no other form is
// followed to wherever it leads.
export function isCaseFilePath(relativePath: string): boolean {
  const slash = relativePath.indexOf('/');
  return (
    slash > 0 &&
    caseFileFolders.includes(relativePath.slice(0, slash)) &&
    isPlainName(relativePath.slice(slash + 1))
  );
}

export type SetupChoices = Partial<
  Pick<
    Settings,
    'industry' | 'caseNumberPrefix' | 'statusLabels' | 'hiddenStatuses' | 'assignees' | 'factories'
  >
>;

// Its presence marks a folder as set up.
export const settingsPath = 'settings.json';
const logoFileName = 'logo.png';
export const casesFolder = 'cases';
export const caseFileName = 'case.json';

// Two spaces, keys as the record holds them, non-ASCII as is, undefined fields left out.
export function toJsonText(value: unknown): string {
  return `${JSON.stringify(value, null, 2)}\n`;
}

// The smallest stamp later than `previous` when `candidate` is not: a computer whose clock is
// behind must still move a document's stamp forward, or the next save elsewhere would look stale.
export function laterStamp(candidate: string, previous: string | null | undefined): string {
  if (!previous || candidate > previous) return candidate;
  const time = Date.parse(previous);
  return Number.isNaN(time) ? candidate : new Date(time + 1).toISOString();
}

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === 'string';
const isListOf = (value: unknown, isItem: (item: unknown) => boolean): boolean =>
  Array.isArray(value) && value.every(isItem);
const isAbsentOr = (value: unknown, isRight: (value: unknown) => boolean): boolean =>
  value === undefined || isRight(value);

// Only what the program would trip over is checked; unknown fields are none of our business.
const isSettingsShape = (value: unknown): boolean =>
  isObject(value) &&
  isObject(value.statusLabels) &&
  isListOf(value.hiddenStatuses, isText) &&
  isListOf(value.assignees, isText) &&
  isListOf(value.factories, isText) &&
  isAbsentOr(value.updatedAt, isText) &&
  isAbsentOr(value.quoteDefaults, isObject) &&
  isAbsentOr(value.signing, isObject);

const isQuoteShape = (value: unknown): boolean =>
  isObject(value) && isListOf(value.items, isObject);

const isCaseShape = (value: unknown): boolean =>
  isObject(value) &&
  isText(value.id) &&
  isAbsentOr(value.updatedAt, isText) &&
  isListOf(value.windows, (window) => isObject(window) && isListOf(window.photos, isObject)) &&
  isListOf(value.windowOrderItems, isObject) &&
  isListOf(value.attachments, isObject) &&
  isAbsentOr(value.quotes, (quotes) => isListOf(quotes, isQuoteShape));

type ListDocument = {
  path: string;
  key: 'customers' | 'items';
  conflictMessage: string;
  // An element saved from a copy whose stored original has been deleted meanwhile.
  goneMessage: string;
};

// `wasStored`: the element is a copy of one read from the stored list, not a new one; if it is
// no longer there, it was deleted elsewhere and is not saved back.
export type UpsertOptions = { wasStored?: boolean };

export const customerBookPath = 'customers.json';

const customerBookDocument: ListDocument = {
  path: customerBookPath,
  key: 'customers',
  conflictMessage: '客戶資料已被其他裝置修改，請重新載入',
  goneMessage: '這位客戶已不在客戶資料中（可能已在其他裝置刪除），尚未儲存',
};

const orderLibraryDocument: ListDocument = {
  path: 'order-library.json',
  key: 'items',
  conflictMessage: '下單資料庫已被其他裝置修改，請重新載入',
  goneMessage: '這個下單品項已在其他裝置刪除，尚未儲存',
};

const isListShape = (document: ListDocument) => (value: unknown) =>
  isObject(value) && isListOf(value[document.key], isObject) && isAbsentOr(value.updatedAt, isText);

function corrupt(name: string, detail: string): StorageError {
  return new StorageError(`${name} 不是合法的 JSON，可能是同步到一半或被手動改壞`, 'io', detail);
}

function parseJson(text: string | null, name: string, isShape: (value: unknown) => boolean) {
  if (text === null) return null;
  let value: unknown;
  try {
    // A byte-order mark left by a text editor is not damage.
    value = JSON.parse(text.replace(/^\uFEFF/, ''));
  } catch (error) {
    throw corrupt(name, error instanceof Error ? error.message : String(error));
  }
  if (!isShape(value)) throw corrupt(name, '內容的欄位不是這個檔案該有的樣子');
  return value as Json;
}

// A case.json's text as the repository takes it: null for none, and one that is no case refused
// with a StorageError naming `name`.
export function parseCaseText(text: string | null, name: string): CaseRecord | null {
  return parseJson(text, name, isCaseShape) as CaseRecord | null;
}

// A customers.json's text as the repository takes it; one that is no customer book is refused.
export function parseCustomerBookText(text: string | null): CustomerBook | null {
  return parseJson(
    text,
    customerBookPath,
    isListShape(customerBookDocument),
  ) as CustomerBook | null;
}

// How long a save waits, read after read, for a document a sync engine is swapping: its delete and
// rename are milliseconds apart, a slow network drive's a little more.
const documentWaits = [50, 150, 400];

// The document changed on disk between an upsert's read and its write.
class WriteRaced extends Error {
  override readonly cause: StorageError;
  constructor(cause: StorageError) {
    super(cause.message);
    this.cause = cause;
  }
}

function missingDocument(name: string): StorageError {
  return new StorageError(
    `${name} 不在資料夾中，尚未儲存：可能正在同步，請稍後再試；若檔案真的遺失，請從備份放回`,
    'io',
  );
}

function conflict(message: string): StorageError {
  return new StorageError(message, 'conflict');
}

function stampOf(document: { updatedAt?: unknown } | null | undefined): string {
  return typeof document?.updatedAt === 'string' ? document.updatedAt : '';
}

// The customer's name only helps a person browsing the folder; cases are found by number.
export function caseFolderName(caseId: string, customerName: string): string {
  // \s misses some white space (U+0085); the Unicode property covers all of it. Control and
  // format characters (NUL, bidi marks) would make a name no file system or person can use.
  const cleaned = Array.from(customerName.replace(/[\\/:*?<>|"\p{White_Space}\p{Cc}\p{Cf}]+/gu, ''))
    .slice(0, 20)
    .join('');
  return cleaned ? `${caseId}_${cleaned}` : caseId;
}

// File systems take 255 bytes of UTF-8 for a name; this leaves room for a sync engine's
// "(conflicted copy …)" and a save's temporary file beside it.
const maxFileNameBytes = 200;
// Past this, what follows the last "." is part of the name's text ("2024.03.15 王宅…"), not a
// file type worth keeping whole.
const maxExtensionBytes = 32;

function utf8Length(codePoint: string): number {
  const cp = codePoint.codePointAt(0) ?? 0;
  // A lone surrogate goes out as U+FFFD, three bytes.
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

function byteLength(text: string): number {
  let bytes = 0;
  for (const c of text) bytes += utf8Length(c);
  return bytes;
}

// The longest start of text within limit bytes, never half a character.
function cutToBytes(text: string, limit: number): string {
  let bytes = 0;
  let end = 0;
  for (const c of text) {
    bytes += utf8Length(c);
    if (bytes > limit) break;
    end += c.length;
  }
  return text.slice(0, end);
}

// Counter n (from 2) goes before the last "." after the first character (photo.jpg becomes
// photo_2.jpg), else at the end (scan_2); the name is cut so that the whole, counter included,
// stays within maxFileNameBytes, keeping the extension.
function fittedFileName(cleaned: string, n: number | null): string {
  const counter = n === null ? '' : `_${n}`;
  const budget = maxFileNameBytes - counter.length;
  const dot = cleaned.lastIndexOf('.');
  const extension = dot > 0 ? cleaned.slice(dot) : '';
  const fitted =
    extension && byteLength(extension) <= maxExtensionBytes
      ? cutToBytes(cleaned.slice(0, dot), budget - byteLength(extension)) + extension
      : cutToBytes(cleaned, budget);
  if (n === null) return fitted;
  const at = fitted.lastIndexOf('.');
  return at > 0 ? `${fitted.slice(0, at)}${counter}${fitted.slice(at)}` : `${fitted}${counter}`;
}

function replaceReserved(wanted: string): string {
  return wanted.replace(/[\\/:*?<>|"]+/g, '_');
}

export function cleanFileName(wanted: string): string {
  return fittedFileName(replaceReserved(wanted), null);
}

// Cut from the wanted name, not from an already cut one, so every number keeps all it can.
export function numberedFileName(wanted: string, n: number): string {
  return fittedFileName(replaceReserved(wanted), n);
}

// One counter for the whole folder, whatever the prefix or the day. Longer endings count only in
// the full number form, so that a stray folder like ABC-12345 stays out.
function sequenceOf(folder: string): number {
  const part = folder.split('_')[0] ?? '';
  const digits = /-(\d{4})$/.exec(part)?.[1] ?? /-\d{8}-(\d{5,})$/.exec(part)?.[1];
  return digits === undefined ? 0 : Number(digits);
}

function localDate(date: Date): string {
  const pad = (n: number, width: number) => String(n).padStart(width, '0');
  return `${pad(date.getFullYear(), 4)}${pad(date.getMonth() + 1, 2)}${pad(date.getDate(), 2)}`;
}

export class CaseRepository {
  readonly storage: FolderStorage;
  private readonly clock: () => string;
  private readonly pause: (ms: number) => Promise<void>;
  // Each case.json as last parsed, under the version the storage read it at: a reload after a
  // save reads only the files that changed, and an unchanged case keeps its record object.
  private readonly parsedCases = new Map<string, { version: string; record: CaseRecord }>();

  constructor(
    storage: FolderStorage,
    clock: () => string = nowStamp,
    pause: (ms: number) => Promise<void> = (ms) => new Promise((done) => setTimeout(done, ms)),
  ) {
    this.storage = storage;
    this.clock = clock;
    this.pause = pause;
  }

  private async readJson(path: string, name: string, isShape: (value: unknown) => boolean) {
    return parseJson(await this.storage.readText(path), name, isShape);
  }

  // A sync engine puts another computer's version of a document in place by deleting the file
  // and renaming the new one in. Read in that gap, a document that must be there would pass for
  // empty (or a set-up folder for a new one), and a save would write over everything the engine
  // brought. So one found missing is read again for a moment; null if it stays missing.
  private async readAgain<T>(read: () => Promise<T | null>): Promise<T | null> {
    for (const wait of documentWaits) {
      await this.pause(wait);
      const value = await read();
      if (value !== null) return value;
    }
    return null;
  }

  // A list document, waited for in a set-up folder; one not set up yet has none to lose. A save
  // (`forSave`) is refused when it stays missing, rather than write the list anew.
  private async readList(document: ListDocument, forSave: boolean): Promise<Json | null> {
    const read = () => this.readJson(document.path, document.path, isListShape(document));
    const stored = await read();
    if (stored || !(await this.isInitialized())) return stored;
    const later = await this.readAgain(read);
    if (!later && forSave) throw missingDocument(document.path);
    return later;
  }

  // A storage that reads many files in one go is asked so; any other one file by file.
  private readTexts(paths: readonly string[]): Promise<string | null>[] {
    if (this.storage.readTexts) return this.storage.readTexts(paths);
    return paths.map((path) => this.storage.readText(path));
  }

  private writeJson(path: string, value: unknown): Promise<void> {
    return this.storage.writeText(path, toJsonText(value));
  }

  // A shared document saved over the version read (`read`, null when there was none): should
  // another computer's version arrive between the read and the write, the write is refused with
  // the document's own conflict message.
  private async writeDocument(
    path: string,
    value: unknown,
    read: Json | null,
    conflictMessage: string,
  ): Promise<void> {
    try {
      await this.storage.writeText(path, toJsonText(value), stampOf(read));
    } catch (error) {
      if (isStorageError(error, 'conflict')) throw conflict(conflictMessage);
      throw error;
    }
  }

  isInitialized(): Promise<boolean> {
    return this.storage.exists(settingsPath);
  }

  async loadSettings(): Promise<Settings | null> {
    return (await this.readJson(settingsPath, settingsPath, isSettingsShape)) as Settings | null;
  }

  // Writes the user's choices with the first settings document, so that a setup that fails half
  // way never leaves a folder that looks set up. Documents a half-synced folder already holds are
  // kept, and settings.json, whose presence marks the folder as set up, comes last.
  async initialize(
    companyName: string,
    now?: string,
    choices: SetupChoices = {},
    logo?: Uint8Array,
  ): Promise<Settings> {
    if (await this.isInitialized()) throw conflict('此資料夾已經初始化過');
    const time = now ?? this.clock();
    const chosen = Object.fromEntries(
      Object.entries(choices).filter(([, value]) => value !== undefined),
    );
    const settings: Settings = { ...newSettings(companyName, time), ...chosen };
    if (logo) settings.logoPath = await this.writeLogo(logo);
    for (const document of [customerBookDocument, orderLibraryDocument]) {
      if (!(await this.storage.exists(document.path))) {
        await this.writeJson(document.path, emptyList(document, time));
      }
    }
    await this.storage.mkdir(casesFolder);
    await this.writeJson(settingsPath, settings);
    return settings;
  }

  readLogo(logoPath: string): Promise<Uint8Array | null> {
    return this.storage.readBytes(logoPath);
  }

  async writeLogo(bytes: Uint8Array): Promise<string> {
    await this.storage.writeBytes(logoFileName, bytes);
    return logoFileName;
  }

  removeLogo(): Promise<void> {
    return this.storage.remove(logoFileName);
  }

  // Only a set-up folder's settings are saved; setting up writes the first ones.
  async saveSettings(settings: Settings, now?: string): Promise<Settings> {
    const stored = await this.loadSettingsOfSetUpFolder();
    if (!stored) throw missingDocument(settingsPath);
    if (stampOf(stored) > settings.updatedAt) {
      throw conflict('設定已被其他裝置修改，請重新載入');
    }
    const saved = { ...settings, updatedAt: laterStamp(now ?? this.clock(), stampOf(stored)) };
    await this.writeDocument(settingsPath, saved, stored, '設定已被其他裝置修改，請重新載入');
    return saved;
  }

  // Shown empty in the gap of a sync engine's swap, the book would look as if every customer
  // were gone.
  private async loadList(document: ListDocument): Promise<Json> {
    return (await this.readList(document, false)) ?? emptyList(document, '');
  }

  // Settings of a folder known to be set up: waited for while they are missing, since a folder
  // whose settings are gone is taken for one gone from sight.
  async loadSettingsOfSetUpFolder(): Promise<Settings | null> {
    const read = () => this.loadSettings();
    return (await read()) ?? (await this.readAgain(read));
  }

  private async saveList(
    document: ListDocument,
    list: unknown[],
    expected: string,
    now?: string,
  ): Promise<Json> {
    const stored = await this.readList(document, true);
    if (stampOf(stored) > expected) throw conflict(document.conflictMessage);
    return this.writeList(document, stored, list, now);
  }

  // Fields of the document that this version does not know are kept.
  private async writeList(
    document: ListDocument,
    stored: Json | null,
    list: unknown[],
    now?: string,
  ): Promise<Json> {
    const saved = {
      ...stored,
      schemaVersion: currentSchemaVersion,
      [document.key]: list,
      updatedAt: laterStamp(now ?? this.clock(), stampOf(stored)),
    };
    await this.writeDocument(document.path, saved, stored, document.conflictMessage);
    return saved;
  }

  // Read, change one element, write back what was read: changes other computers saved to other
  // elements before the read are kept. The element carries the stamp it was read with; one stored
  // since then by another computer is not written over with the older copy.
  private async upsertListElement<T extends { id: string; updatedAt: string }>(
    document: ListDocument,
    element: T,
    now?: string,
    options: UpsertOptions = {},
  ): Promise<T> {
    // Another computer saving another element between the read and the write only means reading
    // again: its element is kept, and this one still goes over the version it was read with.
    for (let attempt = 1; ; attempt++) {
      try {
        return await this.upsertListElementOnce(document, element, now, options);
      } catch (error) {
        const isElementConflict = !(error instanceof WriteRaced);
        if (isElementConflict || attempt === 3) throw isElementConflict ? error : error.cause;
      }
    }
  }

  private async upsertListElementOnce<T extends { id: string; updatedAt: string }>(
    document: ListDocument,
    element: T,
    now: string | undefined,
    options: UpsertOptions,
  ): Promise<T> {
    const [updated] = await this.upsertListElementsOnce(
      document,
      [element],
      now,
      () => options.wasStored === true,
    );
    return updated as T;
  }

  private async upsertListElements<T extends { id: string; updatedAt: string }>(
    document: ListDocument,
    elements: T[],
    now: string | undefined,
    wasStored: (element: T) => boolean,
  ): Promise<T[]> {
    for (let attempt = 1; ; attempt++) {
      try {
        return await this.upsertListElementsOnce(document, elements, now, wasStored);
      } catch (error) {
        const isElementConflict = !(error instanceof WriteRaced);
        if (isElementConflict || attempt === 3) throw isElementConflict ? error : error.cause;
      }
    }
  }

  private async upsertListElementsOnce<T extends { id: string; updatedAt: string }>(
    document: ListDocument,
    elements: T[],
    now: string | undefined,
    wasStored: (element: T) => boolean,
  ): Promise<T[]> {
    const stored = await this.readList(document, true);
    const current = stored ?? emptyList(document, '');
    const list = [...(current[document.key] as { id: string; updatedAt?: unknown }[])];
    const stamp = laterStamp(now ?? this.clock(), stampOf(current));
    const positions = new Map(list.map((item, i) => [item.id, i]));
    const updated: T[] = [];
    for (const element of elements) {
      const index = positions.get(element.id);
      if (index !== undefined && stampOf(list[index]) > element.updatedAt) {
        throw conflict(document.conflictMessage);
      }
      // A copy of a stored element that is no longer in the list was deleted on another computer
      // since it was read: saving it would bring the deleted element back unseen.
      if (index === undefined && wasStored(element)) throw conflict(document.goneMessage);
      const next = { ...element, updatedAt: stamp };
      if (index === undefined) {
        positions.set(element.id, list.length);
        list.push(next);
      } else {
        list[index] = next;
      }
      updated.push(next);
    }
    try {
      await this.writeList(document, stored, list, stamp);
    } catch (error) {
      if (isStorageError(error, 'conflict')) throw new WriteRaced(error);
      throw error;
    }
    return updated;
  }

  async loadCustomers(): Promise<CustomerBook> {
    return (await this.loadList(customerBookDocument)) as CustomerBook;
  }

  async saveCustomers(
    customers: Customer[],
    expectedUpdatedAt: string,
    now?: string,
  ): Promise<CustomerBook> {
    return (await this.saveList(
      customerBookDocument,
      customers,
      expectedUpdatedAt,
      now,
    )) as CustomerBook;
  }

  upsertCustomer(customer: Customer, now?: string, options?: UpsertOptions): Promise<Customer> {
    return this.upsertListElement(customerBookDocument, customer, now, options);
  }

  async loadOrderLibrary(): Promise<OrderLibrary> {
    return (await this.loadList(orderLibraryDocument)) as OrderLibrary;
  }

  async saveOrderLibrary(
    items: OrderLibraryItem[],
    expectedUpdatedAt: string,
    now?: string,
  ): Promise<OrderLibrary> {
    return (await this.saveList(
      orderLibraryDocument,
      items,
      expectedUpdatedAt,
      now,
    )) as OrderLibrary;
  }

  upsertOrderLibraryItem(
    item: OrderLibraryItem,
    now?: string,
    options?: UpsertOptions,
  ): Promise<OrderLibraryItem> {
    return this.upsertListElement(orderLibraryDocument, item, now, options);
  }

  // Many items in one write, each under the same rule as one: a stored item changed elsewhere
  // since it was read stops the whole write.
  upsertOrderLibraryItems(
    items: OrderLibraryItem[],
    now?: string,
    wasStored: (item: OrderLibraryItem) => boolean = () => false,
  ): Promise<OrderLibraryItem[]> {
    return this.upsertListElements(orderLibraryDocument, items, now, wasStored);
  }

  // `seen` is the stamp of the item as the user saw it: one changed since on another computer is
  // not deleted unseen.
  async deleteOrderLibraryItem(id: string, now?: string, seen?: string): Promise<OrderLibrary> {
    const document = orderLibraryDocument;
    const stored = await this.readList(document, true);
    const all = (stored?.items ?? []) as OrderLibraryItem[];
    if (seen !== undefined && all.some((item) => item.id === id && stampOf(item) > seen)) {
      throw conflict(document.conflictMessage);
    }
    const items = all.filter((item) => item.id !== id);
    return (await this.writeList(document, stored, items, now)) as OrderLibrary;
  }

  casePath(folder: string, path: string): string {
    return `${casesFolder}/${folder}/${path}`;
  }

  private async readCase(folder: string): Promise<CaseRecord | null> {
    const path = this.casePath(folder, caseFileName);
    return parseCaseText(await this.storage.readText(path), `${folder}/${caseFileName}`);
  }

  // Many folders' files in one go where the storage can; the data folder itself ('') only there.
  private listFilesMany(paths: readonly string[]): Promise<string[]>[] {
    if (this.storage.listFilesMany) return this.storage.listFilesMany(paths);
    return paths.map((path) => (path === '' ? Promise.resolve([]) : this.storage.listFiles(path)));
  }

  // Copies of settings.json, customers.json and order-library.json that a sync engine left.
  async listDocumentConflicts(): Promise<ConflictCopy[]> {
    const names = (await this.listFilesMany([''])[0]) ?? [];
    return watchedDocuments.flatMap((document) => conflictCopiesIn(names, document));
  }

  async readCaseConflictCopy(folder: string, fileName: string): Promise<CaseRecord | null> {
    const path = this.casePath(folder, fileName);
    return parseCaseText(await this.storage.readText(path), `${folder}/${fileName}`);
  }

  // Only a name a sync engine gives its copies is removed: whatever goes wrong upstream,
  // case.json itself stays.
  async removeCaseConflictCopy(folder: string, fileName: string): Promise<void> {
    if (fileName.includes('/') || !parseConflictCopy(fileName, caseFileName)) {
      throw new StorageError(`${fileName} 不是衝突副本`, 'invalid-path');
    }
    await this.storage.remove(this.casePath(folder, fileName));
  }

  async listCases(): Promise<CaseEntry[]> {
    return (await this.scanCases()).cases;
  }

  // Every case, and apart the ones whose case.json cannot be read: one broken file (half synced,
  // edited by hand) must not take the other cases with it. Those are never written over, since
  // every save reads the stored copy first, and their numbers stay taken.
  async scanCases(): Promise<{ cases: CaseEntry[]; unreadable: UnreadableCase[] }> {
    const folders = await this.storage.listDirs(casesFolder);
    const records = this.readCaseFiles(folders);
    // Asked after the reads, so the host lists while the page parses.
    const listings = Promise.allSettled(
      this.listFilesMany(folders.map((folder) => `${casesFolder}/${folder}`)),
    );
    const reads = await Promise.allSettled(records);
    // A folder that cannot be listed only hides its conflict copies; its case still loads.
    const listed = await listings;
    const entries: CaseEntry[] = [];
    const unreadable: UnreadableCase[] = [];
    for (const [i, read] of reads.entries()) {
      const folder = folders[i] as string;
      if (read.status === 'rejected') {
        const error: unknown = read.reason;
        unreadable.push({
          folder,
          path: this.casePath(folder, caseFileName),
          message: error instanceof Error ? error.message : String(error),
          detail: isStorageError(error) ? error.detail : '',
        });
        continue;
      }
      const record = read.value as CaseRecord | null;
      if (!record) continue;
      const names = listed[i]?.status === 'fulfilled' ? listed[i].value : [];
      const conflicts = conflictCopiesIn(names, caseFileName);
      entries.push(conflicts.length > 0 ? { folder, record, conflicts } : { folder, record });
    }
    // Equal stamps keep folder order.
    entries.sort((a, b) => {
      const [stampA, stampB] = [stampOf(a.record), stampOf(b.record)];
      return stampA === stampB ? 0 : stampA > stampB ? -1 : 1;
    });
    return { cases: entries, unreadable };
  }

  // Each folder's case.json, parsed as soon as it is in while the rest are still on their way. A
  // storage that can tell is asked to skip the files still at the version last parsed.
  private readCaseFiles(folders: readonly string[]): Promise<CaseRecord | null>[] {
    const paths = folders.map((folder) => this.casePath(folder, caseFileName));
    const name = (i: number) => `${folders[i]}/${caseFileName}`;
    const changed = this.storage.readChangedTexts;
    if (!changed) {
      return this.readTexts(paths).map((text, i) => text.then((t) => parseCaseText(t, name(i))));
    }
    const kept = this.parsedCases;
    const listed = new Set(paths);
    for (const path of kept.keys()) if (!listed.has(path)) kept.delete(path);
    const known = paths.map((path) => kept.get(path)?.version ?? '');
    const readOne = async (read: Promise<VersionedText>, i: number) => {
      const path = paths[i] as string;
      const answer = await read;
      const earlier = kept.get(path);
      if (answer.same && earlier) return earlier.record;
      kept.delete(path);
      // An answer of "same" for nothing kept (another reload cleared it) is read once more.
      const text = answer.same ? await this.storage.readText(path) : answer.text;
      const record = parseCaseText(text, name(i));
      if (record && !answer.same && answer.version !== '') {
        kept.set(path, { version: answer.version, record });
      }
      return record;
    };
    return changed.call(this.storage, paths, known).map(readOne);
  }

  async findCaseFolder(caseId: string): Promise<string | null> {
    const folders = await this.storage.listDirs(casesFolder);
    return folders.find((folder) => folder === caseId || folder.startsWith(`${caseId}_`)) ?? null;
  }

  async loadCase(caseId: string): Promise<CaseEntry | null> {
    const folder = await this.findCaseFolder(caseId);
    if (folder === null) return null;
    const record = await this.readCase(folder);
    return record ? { folder, record } : null;
  }

  async nextCaseId(prefix: string, date: Date = new Date()): Promise<string> {
    const folders = await this.storage.listDirs(casesFolder);
    const last = folders.reduce((highest, folder) => Math.max(highest, sequenceOf(folder)), 0);
    return `${prefix}-${localDate(date)}-${String(last + 1).padStart(4, '0')}`;
  }

  async saveCase(
    record: CaseRecord,
    customerName: string,
    expectedUpdatedAt: string | null,
    now?: string,
  ): Promise<SavedCase> {
    let existingFolder: string | null = null;
    const read = async () => {
      existingFolder = await this.findCaseFolder(record.id);
      return existingFolder === null ? null : this.readCase(existingFolder);
    };
    let stored = await read();
    // A case that was read before must still be there: in the gap of a sync engine's swap its
    // stamp could not be checked; gone for good, it was deleted elsewhere and is not brought back.
    if (!stored && expectedUpdatedAt !== null) stored = await this.readAgain(read);
    if (!stored && expectedUpdatedAt !== null) {
      throw new StorageError(
        `案件 ${record.id} 不在資料夾中，尚未儲存：可能正在同步或已在其他電腦刪除，請稍後重新載入再試`,
        'io',
      );
    }
    if (stored && expectedUpdatedAt !== null && stampOf(stored) > expectedUpdatedAt) {
      throw conflict(`案件 ${record.id} 已被其他裝置修改，請重新載入後再存`);
    }
    if (stored && expectedUpdatedAt === null) throw conflict(`案號 ${record.id} 已存在`);
    // A matching folder without case.json is reused, so that the number keeps finding its case.
    const folder = existingFolder ?? caseFolderName(record.id, customerName);
    const saved = { ...record, updatedAt: laterStamp(now ?? this.clock(), stampOf(stored)) };
    await this.writeDocument(
      this.casePath(folder, caseFileName),
      saved,
      stored,
      `案件 ${record.id} 已被其他裝置修改，請重新載入後再存`,
    );
    const entry = { folder, record: saved };
    // Renamed only once the case is written: a refused save renames nothing, and a rename that
    // fails leaves a saved case whose folder merely keeps its old name.
    if (stored && stored.customerId !== record.customerId) {
      return this.followCustomer(entry, stored.customerId);
    }
    return entry;
  }

  // The folder a case moving from one customer to another takes: its name after the new
  // customer when it is named after the one it leaves (as the case was first saved), else null.
  // A folder named otherwise (by hand, or after a name the customer no longer has) keeps its name.
  private async movedFolderName(
    folder: string,
    caseId: string,
    fromCustomerId: string,
    toCustomerId: string,
  ): Promise<string | null> {
    const { customers } = await this.loadCustomers();
    const from = customers.find((customer) => customer.id === fromCustomerId);
    const to = customers.find((customer) => customer.id === toCustomerId);
    if (!from || !to || typeof from.name !== 'string' || typeof to.name !== 'string') return null;
    if (folder !== caseFolderName(caseId, from.name)) return null;
    const moved = caseFolderName(caseId, to.name);
    return moved === folder ? null : moved;
  }

  private async followCustomer(entry: CaseEntry, fromCustomerId: string): Promise<SavedCase> {
    try {
      const moved = await this.movedFolderName(
        entry.folder,
        entry.record.id,
        fromCustomerId,
        entry.record.customerId,
      );
      if (moved === null) return entry;
      await this.storage.rename(`${casesFolder}/${entry.folder}`, `${casesFolder}/${moved}`);
      return { ...entry, folder: moved };
    } catch (error) {
      return { ...entry, renameFailure: error instanceof Error ? error.message : String(error) };
    }
  }

  // Every case of customer `fromId` moved to customer `intoId`, then `fromId` removed from the
  // book. Each case is read afresh and only its customer is changed, so edits another computer
  // saved to it are kept. The first case that cannot be moved stops the merge: the cases moved
  // before it stay moved, and the customer stays in the book with the rest. `seen` is the stamp
  // of the merged customer as the user saw it: one changed since on another computer is not
  // merged away unseen.
  async mergeCustomer(
    fromId: string,
    intoId: string,
    seen?: string,
    now?: string,
  ): Promise<CustomerMerge> {
    if (fromId === intoId) throw new StorageError('不能把客戶合併到自己', 'io');
    const { customers } = await this.loadCustomers();
    const from = customers.find((customer) => customer.id === fromId);
    const into = customers.find((customer) => customer.id === intoId);
    if (!from)
      throw conflict('要合併的客戶已不在客戶資料中（可能已在其他裝置刪除或合併），尚未合併');
    if (!into)
      throw conflict('要保留的客戶已不在客戶資料中（可能已在其他裝置刪除或合併），尚未合併');
    if (seen !== undefined && stampOf(from) > seen) {
      throw conflict(customerBookDocument.conflictMessage);
    }
    const { cases, unreadable } = await this.scanCases();
    // A case that cannot be read may be the merged customer's: it would be left without one.
    if (unreadable.length > 0) throw unreadableCasesError(unreadable, from.name, '合併');
    const merge: CustomerMerge = { moved: [], renameFailures: [] };
    for (const { record } of cases.filter((entry) => entry.record.customerId === fromId)) {
      let saved: SavedCase;
      try {
        saved = await this.saveCase({ ...record, customerId: intoId }, '', record.updatedAt, now);
      } catch (error) {
        const done = merge.moved.length > 0 ? `已移動 ${merge.moved.length} 件案件，但` : '';
        const reason = error instanceof Error ? error.message : String(error);
        throw new StorageError(
          `${done}案件 ${record.id} 無法移到 ${into.name}（${reason}），客戶 ${from.name} 沒有刪除`,
          isStorageError(error) ? error.code : 'io',
        );
      }
      const { renameFailure, ...entry } = saved;
      merge.moved.push(entry);
      if (renameFailure) merge.renameFailures.push({ caseId: record.id, message: renameFailure });
    }
    try {
      await this.deleteCustomer(fromId, now, seen);
    } catch (error) {
      if (merge.moved.length === 0) throw error;
      const reason = error instanceof Error ? error.message : String(error);
      throw new StorageError(
        `已把 ${merge.moved.length} 件案件移到 ${into.name}，但客戶 ${from.name} 沒有刪除：${reason}`,
        isStorageError(error) ? error.code : 'io',
      );
    }
    return merge;
  }

  // A customer leaves the book only without cases: every case.json is read first, and one that
  // names the customer (another computer may have just added it) or cannot be read stops the
  // deletion. A customer already gone is no error. `seen`: as for mergeCustomer.
  async deleteCustomer(id: string, now?: string, seen?: string): Promise<CustomerBook> {
    const document = customerBookDocument;
    const stored = await this.readList(document, true);
    const all = (stored?.customers ?? []) as Customer[];
    const customer = all.find((candidate) => candidate.id === id);
    if (!customer) return (stored ?? emptyList(document, '')) as CustomerBook;
    if (seen !== undefined && stampOf(customer) > seen) throw conflict(document.conflictMessage);
    const { cases, unreadable } = await this.scanCases();
    const own = cases.filter((entry) => entry.record.customerId === id);
    if (own.length > 0) {
      // A conflict: the case came from another computer, and the reload shows it.
      throw conflict(`客戶 ${customer.name} 還有 ${own.length} 件案件，沒有刪除`);
    }
    if (unreadable.length > 0) throw unreadableCasesError(unreadable, customer.name, '刪除');
    const rest = all.filter((candidate) => candidate.id !== id);
    return (await this.writeList(document, stored, rest, now)) as CustomerBook;
  }

  // Every case folder's name, listed once.
  listCaseFolders(): Promise<string[]> {
    return this.storage.listDirs(casesFolder);
  }

  // Cases brought in by the thousand: the caller listed the case folders once and knows the
  // number is free, so the folder is not listed again for each case. The write still refuses to
  // replace a case.json that is there.
  async addNewCase(record: CaseRecord, customerName: string, now?: string): Promise<CaseEntry> {
    const folder = caseFolderName(record.id, customerName);
    const saved = { ...record, updatedAt: now ?? this.clock() };
    await this.writeDocument(
      this.casePath(folder, caseFileName),
      saved,
      null,
      `案號 ${record.id} 已存在`,
    );
    return { folder, record: saved };
  }

  async deleteCase(caseId: string): Promise<void> {
    const folder = await this.findCaseFolder(caseId);
    if (folder !== null) await this.storage.remove(`${casesFolder}/${folder}`);
  }

  // A case file belongs in a case that is there: a drive gone from sight (an empty mount point
  // in its place) or a case deleted on another computer must not grow a folder of its own.
  private async requireCaseFolder(folder: string): Promise<void> {
    if (!(await this.storage.exists(`${casesFolder}/${folder}`))) {
      throw new StorageError(
        `找不到案件資料夾 ${folder}，尚未儲存：請確認磁碟或網路磁碟機已連線，或這個案件是否已在其他電腦刪除`,
        'io',
      );
    }
  }

  async writeCaseFile(
    folder: string,
    subfolder: CaseFileFolder,
    wantedName: string,
    bytes: Uint8Array,
  ): Promise<string> {
    await this.requireCaseFolder(folder);
    const listed = new Set(await this.storage.listFiles(this.casePath(folder, subfolder)));
    // The host's listings leave out names that begin with "."; ask for those one by one.
    const isTaken = async (name: string) =>
      listed.has(name) ||
      (name.startsWith('.') &&
        (await this.storage.exists(this.casePath(folder, `${subfolder}/${name}`))));
    let name = cleanFileName(wantedName);
    for (let n = 2; await isTaken(name); n++) name = numberedFileName(wantedName, n);
    const relativePath = `${subfolder}/${name}`;
    await this.storage.writeBytes(this.casePath(folder, relativePath), bytes);
    return relativePath;
  }

  // A file the program makes again and again (a calendar file): it replaces the copy an earlier
  // write left under the same wanted name, numbered ones ("_2" …) included, so that one stays.
  // Paths in `kept` (files the case lists) are never replaced or removed.
  async replaceCaseFile(
    folder: string,
    subfolder: CaseFileFolder,
    wantedName: string,
    bytes: Uint8Array,
    kept: ReadonlySet<string>,
  ): Promise<string> {
    await this.requireCaseFolder(folder);
    const listed = await this.storage.listFiles(this.casePath(folder, subfolder));
    const pathOf = (name: string) => `${subfolder}/${name}`;
    const nameAt = (n: number) =>
      n === 1 ? cleanFileName(wantedName) : numberedFileName(wantedName, n);
    // Earlier copies: the names the wanted name takes, in any of its numbered forms.
    const earlier = new Set<string>();
    for (const name of listed) {
      const n = name === nameAt(1) ? 1 : Number(/_(\d+)(?:\.[^.]*)?$/.exec(name)?.[1] ?? 0);
      if (n >= 1 && name === nameAt(n) && !kept.has(pathOf(name))) earlier.add(name);
    }
    let n = 1;
    while (kept.has(pathOf(nameAt(n)))) n++;
    const relativePath = pathOf(nameAt(n));
    await this.storage.writeBytes(this.casePath(folder, relativePath), bytes);
    // Only once the new copy is in place, so that a failed write leaves the last one.
    for (const name of earlier) {
      if (pathOf(name) !== relativePath)
        await this.storage.remove(this.casePath(folder, pathOf(name)));
    }
    return relativePath;
  }

  // Paths of any other form than the repository makes are not followed: nothing there to read.
  readCaseFile(folder: string, path: string): Promise<Uint8Array | null> {
    if (!isCaseFilePath(path)) return Promise.resolve(null);
    return this.storage.readBytes(this.casePath(folder, path));
  }

  // Nor removed: the entry that named it goes, the case's own files stay.
  removeCaseFile(folder: string, path: string): Promise<void> {
    if (!isCaseFilePath(path)) return Promise.resolve();
    return this.storage.remove(this.casePath(folder, path));
  }
}

function unreadableCasesError(
  unreadable: readonly UnreadableCase[],
  customerName: string,
  action: string,
): StorageError {
  const folders = unreadable.map((u) => u.folder).join('、');
  return new StorageError(
    `有案件的 case.json 無法讀取（${folders}），無法確定它們不屬於 ${customerName}，沒有${action}：請先修好或移走這些檔案`,
    'io',
  );
}

function emptyList(document: ListDocument, updatedAt: string): Json {
  return { schemaVersion: currentSchemaVersion, [document.key]: [], updatedAt };
}
