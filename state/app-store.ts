// The page's one shared state: which folder is open, what it holds, and every change to it.
// No React here; AppProvider subscribes to it.
import {
  applyBackupImport,
  type BackupPlan,
  makeBackup,
  planBackupImport,
  restoreBackup,
} from '../core/backup';
import { newCaseRecord } from '../core/builders';
import { type CatalogueItem, catalogueStamp } from '../core/catalogue';
import { seedDemo } from '../core/demo';
import {
  applyLegacyImport,
  type LegacyImportResult,
  type LegacyPlan,
  type LegacyPreview,
  type PlannedCase,
  planLegacyImport,
  previewLegacyImport,
  readLegacyFile,
} from '../core/legacy-import';
import type { OrderLibraryItem } from '../core/records';
import {
  type CaseRecord,
  type Customer,
  type Industry,
  nowStamp,
  type Settings,
} from '../core/records';
import { type CaseEntry, CaseRepository, type CustomerMerge } from '../core/repository';
import { type FolderStorage, isStorageError, StorageError } from '../core/storage/folder-storage';
import { missingFolderAdvice } from '../core/storage/host-errors';
import {
  type FolderData,
  isUnreadableDocument,
  loadFolder,
  type UnreadableCase,
} from './load-folder';
import { keepUnchanged } from './unchanged';

export const browserTestRoot = '（瀏覽器測試模式：資料只存在記憶體）';
export const demoRoot = '示範資料（記憶體）';

export const missingFolderMessage = missingFolderAdvice;

export type ToastKind = 'info' | 'error';
// A lasting notice is about something that was not saved: it stays until the user closes it.
// An undo notice carries the button that takes the deletion back.
export type Toast = {
  id: number;
  kind: ToastKind;
  text: string;
  lasting?: true;
  undo?: () => void;
};

export type SetupInput = {
  companyName: string;
  industry?: string;
  caseNumberPrefix?: string;
  logo?: Blob | null;
  statusLabels?: Settings['statusLabels'];
  hiddenStatuses?: Settings['hiddenStatuses'];
  assignees?: string[];
  factories?: string[];
};

export type NewCaseInput = {
  customerId: string;
  title: string;
  address: string;
  assignedTo: string;
};

export type AppData = {
  desktop: boolean;
  // The phone build: the page alone, with a real folder of its own on the device.
  phone: boolean;
  root: string | null;
  ready: boolean;
  initialized: boolean;
  settings: Settings | null;
  customers: Customer[];
  cases: CaseEntry[];
  orderLibrary: OrderLibraryItem[];
  toasts: Toast[];
  repo: CaseRepository | null;
  logoUrl: string | null;
  // A folder that was asked for but is not there (an unmounted drive); it opens once it is back.
  missingRoot: string | null;
  // A folder whose settings.json, customers.json or order-library.json cannot be read: it is not
  // opened (nor set up afresh) until the file is mended.
  brokenDocument: BrokenDocument | null;
  // Cases whose case.json cannot be read, set aside so that every other case still works.
  unreadableCases: UnreadableCase[];
};

export type BrokenDocument = { root: string; file: string; message: string };

export type AppActions = {
  notify(text: string, kind?: ToastKind, options?: { lasting?: boolean }): void;
  dismiss(id: number): void;
  // Shows `text` with "復原" for a few seconds; the button runs `undo` once. Returns the function
  // that takes the offer back (when what it would restore is no longer on screen).
  offerUndo(text: string, undo: () => unknown): () => void;
  chooseRoot(): Promise<void>;
  openRoot(root: string): Promise<void>;
  closeRoot(): void;
  initialize(input: SetupInput): Promise<void>;
  setLogo(file: Blob | null): Promise<void>;
  refresh(): Promise<void>;
  saveSettings(settings: Settings): Promise<void>;
  upsertCustomer(customer: Customer): Promise<Customer>;
  // Every case of customer `fromId` moved to customer `intoId`, then `fromId` removed; when a case
  // cannot be moved the customer stays (the cases moved before it stay moved).
  mergeCustomer(fromId: string, intoId: string): Promise<CustomerMerge>;
  // Only a customer without cases; refused when one turns up in the folder.
  deleteCustomer(id: string): Promise<void>;
  upsertOrderLibraryItem(item: OrderLibraryItem): Promise<OrderLibraryItem>;
  deleteOrderLibraryItem(id: string): Promise<void>;
  // New and changed items of an imported price list, written in one save.
  importLibraryItems(items: OrderLibraryItem[]): Promise<void>;
  createCase(input: NewCaseInput): Promise<CaseEntry>;
  saveCase(record: CaseRecord, patch: Partial<CaseRecord>): Promise<CaseEntry>;
  deleteCase(caseId: string): Promise<void>;
  // The whole open folder as one zip file, named for the moment it was made.
  backupFolder(
    onProgress?: (done: number, total: number) => void,
  ): Promise<{ bytes: Uint8Array; fileName: string }>;
  // Fills the open folder, not yet set up, from a backup file, then opens it. A failure is
  // shown, then thrown.
  restoreFromBackup(file: Blob, onProgress?: (done: number, total: number) => void): Promise<void>;
  // Reads an old browser edition's export; nothing is written.
  previewLegacyImport(fileText: string): Promise<LegacyPreviewed>;
  // Writes the plan into the open folder, then reloads it. A failure is thrown, not shown.
  importLegacy(
    plan: LegacyPlan,
    onProgress?: (done: number, total: number) => void,
  ): Promise<LegacyImportResult>;
  // Reads a phone's backup (a zip of its data folder); nothing is written.
  previewBackupImport(zip: Uint8Array): Promise<BackupPreviewed>;
  // Writes the backup's cases, with their files, into the open folder, then reloads it. A failure
  // is thrown, not shown.
  importBackup(
    plan: BackupPlan,
    onProgress?: (done: number, total: number) => void,
  ): Promise<LegacyImportResult>;
};

export type LegacyPreviewed = { plan: LegacyPlan; preview: LegacyPreview };
export type BackupPreviewed = { plan: BackupPlan; preview: LegacyPreview };

export type AppState = AppData & AppActions;

// Everything the state needs from the world, so that tests can stand in for the host.
export type AppEnvironment = {
  desktop: boolean;
  // The phone build, whose data folder is a folder of the browser's own on the device.
  phone: boolean;
  mobile: boolean;
  query: URLSearchParams;
  storageFor(root: string): FolderStorage;
  pickFolder(): Promise<string | null>;
  mobileRoot(): Promise<string | null>;
  readRememberedRoot(): string | null;
  rememberRoot(root: string | null): void;
  catalogue: readonly CatalogueItem[];
  logoUrls: { create(bytes: Uint8Array): string; release(url: string): void };
  clock?: () => string;
  today(): Date;
  // Calls onChange whenever the folder changed on disk (another computer, a sync engine); returns
  // the function that stops. Absent: changes show at the next save or start.
  watchFolder?(root: string, onChange: () => void): () => void;
};

// The case is saved under its new customer; only its folder's name stayed behind.
function folderKeptMessage(folder: string, reason: string): string {
  return `案件已儲存，但資料夾 ${folder} 沒有改成新客戶的名字：${reason}`;
}

const noticeLifetime: Record<ToastKind, number> = { info: 3000, error: 6000 };
// Long enough to notice a mistake, read the notice and reach its button.
export const undoLifetime = 8000;

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : '';
}

const sameBytes = (a: Uint8Array, b: Uint8Array) =>
  a.length === b.length && a.every((byte, i) => byte === b[i]);

// A picked file can vanish or be refused between picking and reading.
async function bytesOf(file: Blob): Promise<Uint8Array> {
  try {
    return new Uint8Array(await file.arrayBuffer());
  } catch {
    throw new StorageError('無法讀取選擇的檔案，請重新選擇', 'io');
  }
}

const twoDigits = (n: number) => String(n).padStart(2, '0');

// "案匣備份-20261218-1045.zip": sorts by date among the shop's other backups.
function backupFileName(now: Date): string {
  const day = `${now.getFullYear()}${twoDigits(now.getMonth() + 1)}${twoDigits(now.getDate())}`;
  return `案匣備份-${day}-${twoDigits(now.getHours())}${twoDigits(now.getMinutes())}.zip`;
}

// A storage that cannot tell is always there: memory folders are.
async function isReachable(storage: FolderStorage): Promise<boolean> {
  return storage.isReachable ? storage.isReachable() : true;
}

function demoIndustry(query: URLSearchParams): Industry {
  return query.get('industry') === 'generic' ? 'generic' : 'curtain';
}

function rememberedRoot(env: AppEnvironment): string | null {
  try {
    return env.readRememberedRoot();
  } catch {
    return null;
  }
}

// What start() would find: no phone folder, no remembered folder, no demo asked for.
function nothingToOpen(env: AppEnvironment): boolean {
  if (env.mobile && (env.desktop || env.phone)) return false;
  if (env.desktop) return rememberedRoot(env) === null;
  return env.query.get('demo') !== '1';
}

// A case reads the same while its folder, stamp and conflict copies do: every save moves the
// stamp, and comparing whole records would cost as much as reading them.
const caseKey = (entry: CaseEntry) =>
  [entry.folder, entry.record.updatedAt, ...(entry.conflicts ?? []).map((c) => c.fileName)].join(
    '\n',
  );

// The stored element in place of the one with its id, or added at the end.
function replacing<T extends { id: string }>(list: readonly T[], stored: T): T[] {
  const at = list.findIndex((element) => element.id === stored.id);
  return at < 0 ? [...list, stored] : list.map((element, i) => (i === at ? stored : element));
}

// The saved case first, as the newest: the list is ordered by stamp.
function withCase(cases: readonly CaseEntry[], entry: CaseEntry): CaseEntry[] {
  return [entry, ...cases.filter((other) => other.record.id !== entry.record.id)];
}

const closedFolder = {
  root: null,
  missingRoot: null,
  brokenDocument: null,
  unreadableCases: [],
  initialized: false,
  settings: null,
  customers: [],
  cases: [],
  orderLibrary: [],
  repo: null,
  logoUrl: null,
} satisfies Partial<AppData>;

export class AppStore {
  private state: AppData;
  private readonly listeners = new Set<() => void>();
  private readonly env: AppEnvironment;
  private lastToastId = 0;
  private logoBytes: Uint8Array | null = null;
  // Reloads are numbered as they start; one that finishes after a later one has been shown is
  // dropped, so a slow read begun before a save never puts the older data back.
  private reloadsStarted = 0;
  private reloadShown = 0;
  private watched: { root: string; stop: () => void } | null = null;
  private refreshing = false;
  private refreshAgain = false;
  // The notice of a folder that could not be read after a change on disk; it goes once it can.
  private changeFailure: { id: number; text: string } | null = null;
  // Conflict copies already told about, so each reload does not tell again.
  private readonly toldConflicts = new Set<string>();
  readonly actions: AppActions;

  constructor(env: AppEnvironment) {
    this.env = env;
    // With nothing to open the first frame is already the wizard, not a loading text.
    const ready = nothingToOpen(env);
    this.state = { ...closedFolder, desktop: env.desktop, phone: env.phone, ready, toasts: [] };
    this.actions = {
      notify: (text, kind = 'info', options) => {
        this.notify(text, kind, options);
      },
      dismiss: (id) => this.dismiss(id),
      offerUndo: (text, undo) => this.offerUndo(text, undo),
      chooseRoot: () => this.chooseRoot(),
      // Retrying a folder that was away or broken: it was set up before.
      openRoot: (root) =>
        this.openRoot(
          root,
          this.state.missingRoot === root || this.state.brokenDocument?.root === root,
        ),
      closeRoot: () => this.closeRoot(),
      initialize: (input) => this.initialize(input),
      setLogo: (file) => this.setLogo(file),
      refresh: () => this.refresh(),
      saveSettings: async (settings) => {
        await this.run(
          (repo) => repo.saveSettings(settings),
          (stored) => ({ settings: stored }),
        );
        this.notify('設定已儲存');
      },
      upsertCustomer: (customer) =>
        this.run(
          (repo) =>
            repo.upsertCustomer(customer, undefined, {
              wasStored: this.state.customers.some((stored) => stored.id === customer.id),
            }),
          (stored) => ({ customers: replacing(this.state.customers, stored) }),
        ),
      upsertOrderLibraryItem: (item) =>
        this.run(
          (repo) =>
            repo.upsertOrderLibraryItem(item, undefined, { wasStored: this.isStoredItem(item) }),
          (stored) => ({ orderLibrary: replacing(this.state.orderLibrary, stored) }),
        ),
      importLibraryItems: async (items) => {
        await this.run(
          (repo) =>
            repo.upsertOrderLibraryItems(items, undefined, (item) => this.isStoredItem(item)),
          (saved) => {
            const byId = new Map(saved.map((item) => [item.id, item]));
            const shown = this.state.orderLibrary;
            const known = new Set(shown.map((item) => item.id));
            return {
              orderLibrary: [
                ...shown.map((item) => byId.get(item.id) ?? item),
                ...saved.filter((item) => !known.has(item.id)),
              ],
            };
          },
        );
      },
      deleteOrderLibraryItem: async (id) => {
        // Compared with the stored item: one changed on another computer since is not deleted unseen.
        const seen = this.state.orderLibrary.find((item) => item.id === id)?.updatedAt;
        await this.run(
          (repo) => repo.deleteOrderLibraryItem(id, undefined, seen),
          () => ({ orderLibrary: this.state.orderLibrary.filter((item) => item.id !== id) }),
        );
        this.notify('下單品項已刪除');
      },
      mergeCustomer: (fromId, intoId) => this.mergeCustomer(fromId, intoId),
      deleteCustomer: async (id) => {
        const shown = this.state.customers.find((customer) => customer.id === id);
        await this.run(
          (repo) => repo.deleteCustomer(id, undefined, shown?.updatedAt),
          () => ({ customers: this.state.customers.filter((customer) => customer.id !== id) }),
        );
        this.notify(shown ? `已刪除客戶 ${shown.name}` : '客戶已刪除');
      },
      createCase: (input) => this.createCase(input),
      saveCase: async (record, patch) => {
        const { renameFailure, ...entry } = await this.run(
          (repo) =>
            repo.saveCase(
              {
                ...record,
                ...patch,
                id: record.id,
                schemaVersion: record.schemaVersion,
                createdAt: record.createdAt,
                updatedAt: record.updatedAt,
              },
              '',
              record.updatedAt,
            ),
          ({ renameFailure: _, ...saved }) => ({ cases: withCase(this.state.cases, saved) }),
        );
        if (renameFailure) this.notify(folderKeptMessage(entry.folder, renameFailure), 'error');
        return entry;
      },
      deleteCase: async (caseId) => {
        await this.run(
          (repo) => repo.deleteCase(caseId),
          () => ({ cases: this.state.cases.filter((entry) => entry.record.id !== caseId) }),
        );
        this.notify('案件已刪除');
      },
      backupFolder: (onProgress) => this.backupFolder(onProgress),
      restoreFromBackup: (file, onProgress) => this.restoreFromBackup(file, onProgress),
      previewLegacyImport: (fileText) =>
        this.previewImport(() => planLegacyImport(readLegacyFile(fileText), this.env.clock)),
      importLegacy: (plan, onProgress) =>
        this.importInto((repo) => applyLegacyImport(repo, plan, onProgress)),
      previewBackupImport: (zip) => this.previewImport(() => planBackupImport(zip)),
      importBackup: (plan, onProgress) =>
        this.importInto((repo) => applyBackupImport(repo, plan, onProgress)),
    };
  }

  getSnapshot = (): AppData => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(changes: Partial<AppData>): void {
    this.state = { ...this.state, ...changes };
    for (const listener of this.listeners) listener();
  }

  // Start-up: the phone's own folder, else the folder this computer remembers, else the demo
  // when the address asks for it in a browser, else the setup wizard.
  async start(): Promise<void> {
    if (this.state.ready) return;
    const { desktop, phone, mobile, query } = this.env;
    const remembered = rememberedRoot(this.env);
    if ((desktop || phone) && mobile) {
      let root: string | null;
      try {
        root = await this.env.mobileRoot();
      } catch {
        this.set({ ready: true });
        this.notify('無法開啟手機資料夾，請重試', 'error');
        return;
      }
      if (root) await this.openRoot(root);
      else this.set({ ready: true });
    } else if (desktop && remembered) {
      await this.openRoot(remembered, true);
    } else if (!desktop && query.get('demo') === '1') {
      await this.openRoot(demoRoot);
    } else {
      this.set({ ready: true });
    }
  }

  // Returns the id of the notice showing the text.
  private notify(text: string, kind: ToastKind = 'info', options?: { lasting?: boolean }): number {
    // The same lasting message twice (a save refused while the watcher saw the folder go) is
    // shown once.
    const same = options?.lasting
      ? this.state.toasts.find((shown) => shown.lasting && shown.text === text)
      : undefined;
    if (same) return same.id;
    const toast: Toast = { id: ++this.lastToastId, kind, text };
    if (options?.lasting) toast.lasting = true;
    this.set({ toasts: [...this.state.toasts, toast] });
    if (!toast.lasting) {
      setTimeout(() => this.dismiss(toast.id), noticeLifetime[kind] ?? noticeLifetime.info);
    }
    return toast.id;
  }

  private offerUndo(text: string, undo: () => unknown): () => void {
    const toast: Toast = { id: ++this.lastToastId, kind: 'info', text };
    const withdraw = () => this.dismiss(toast.id);
    let used = false;
    // A double click lands twice before the notice is gone: the second does nothing.
    toast.undo = () => {
      if (used) return;
      used = true;
      withdraw();
      Promise.resolve()
        .then(undo)
        .catch((error) => {
          const reason = messageOf(error);
          this.notify(reason ? `無法復原：${reason}` : '無法復原', 'error');
        });
    };
    this.set({ toasts: [...this.state.toasts, toast] });
    setTimeout(withdraw, undoLifetime);
    return withdraw;
  }

  private dismiss(id: number): void {
    if (!this.state.toasts.some((shown) => shown.id === id)) return;
    this.set({ toasts: this.state.toasts.filter((shown) => shown.id !== id) });
  }

  private async chooseRoot(): Promise<void> {
    if (!this.env.desktop && !this.env.phone) return this.openRoot(browserTestRoot);
    let root: string | null;
    try {
      root = await this.env.pickFolder();
    } catch (error) {
      this.notify(messageOf(error) || '無法開啟資料夾', 'error');
      return;
    }
    if (root) await this.openRoot(root);
  }

  // The folder becomes the open one only once everything in it has loaded; a failure leaves
  // whatever was open before, and a remembered folder is tried again next start. A folder that is
  // not there is not read as an empty one: nothing is opened or written until it is back. Neither
  // is a folder this computer has used before that now shows no settings (an empty mount point,
  // a share that is not mounted): only a folder the user just picked is offered for setting up.
  private async openRoot(root: string, wasSetUp = false): Promise<void> {
    try {
      const storage = this.env.storageFor(root);
      const repo = new CaseRepository(storage, this.env.clock);
      const reachable = await isReachable(storage);
      if (reachable && !this.env.desktop && !this.env.phone && root.startsWith('示範資料')) {
        await seedDemo(repo, demoIndustry(this.env.query));
      }
      const data = reachable ? await loadFolder(repo, this.env.catalogue, { wasSetUp }) : null;
      if (!data || (wasSetUp && !data.settings)) {
        if (this.state.root !== null || this.state.missingRoot === root) {
          this.notify(missingFolderMessage(root), 'error');
        }
        if (this.state.root === null) this.set({ missingRoot: root, brokenDocument: null });
        return;
      }
      this.reloadShown = ++this.reloadsStarted;
      this.apply(data, { repo, root, missingRoot: null, brokenDocument: null });
      this.watch(root);
      if (this.env.desktop && data.settings) this.env.rememberRoot(root);
    } catch (error) {
      if (isUnreadableDocument(error) && this.state.root === null) {
        this.set({
          missingRoot: null,
          brokenDocument: { root, file: error.file, message: error.message },
        });
      } else {
        this.notify(messageOf(error) || '無法開啟資料夾', 'error');
      }
    } finally {
      this.set({ ready: true });
    }
  }

  private closeRoot(): void {
    this.releaseLogo();
    this.watch(null);
    this.set({ ...closedFolder });
    this.env.rememberRoot(null);
  }

  private apply(data: FolderData, changes: Partial<AppData> = {}): void {
    this.tellConflicts(changes.root ?? this.state.root, data);
    const shown = this.state;
    const sameFolder = changes.repo === undefined || changes.repo === shown.repo;
    const next: Partial<AppData> = {
      ...changes,
      settings:
        sameFolder && JSON.stringify(shown.settings) === JSON.stringify(data.settings)
          ? shown.settings
          : data.settings,
      initialized: data.settings !== null,
      customers: sameFolder
        ? keepUnchanged(shown.customers, data.customers, (c) => JSON.stringify(c))
        : data.customers,
      cases: sameFolder ? keepUnchanged(shown.cases, data.cases, caseKey) : data.cases,
      unreadableCases: sameFolder
        ? keepUnchanged(
            shown.unreadableCases,
            data.unreadableCases,
            (u) => `${u.path}\n${u.message}`,
          )
        : data.unreadableCases,
      orderLibrary: sameFolder
        ? keepUnchanged(shown.orderLibrary, data.orderLibrary, (i) => JSON.stringify(i))
        : data.orderLibrary,
      logoUrl: this.logoUrlFor(data.logo),
    };
    const isUnchanged = (Object.keys(next) as (keyof AppData)[]).every(
      (field) => next[field] === shown[field],
    );
    if (!isUnchanged) this.set(next);
  }

  // Another computer's version of a shared document sits unmerged beside it; say so once.
  private tellConflicts(root: string | null, data: FolderData): void {
    for (const copy of data.documentConflicts) {
      const key = `${root}\n${copy.fileName}`;
      if (this.toldConflicts.has(key)) continue;
      this.toldConflicts.add(key);
      this.notify(
        `${copy.original} 有同步衝突副本「${copy.fileName}」：另一台電腦的版本沒有合併進來，請比對後手動處理。`,
        'error',
      );
    }
  }

  // The same picture keeps its address, so the side bar's image does not reload on every save.
  private logoUrlFor(bytes: Uint8Array | null): string | null {
    if (bytes && this.logoBytes && this.state.logoUrl && sameBytes(bytes, this.logoBytes)) {
      return this.state.logoUrl;
    }
    this.releaseLogo();
    if (!bytes) return null;
    this.logoBytes = bytes;
    return this.env.logoUrls.create(bytes);
  }

  private releaseLogo(): void {
    if (this.state.logoUrl) this.env.logoUrls.release(this.state.logoUrl);
    this.logoBytes = null;
  }

  // A reload for a folder that has been closed or replaced meanwhile is dropped. Settings that
  // vanish with the whole folder are a missing drive, not a folder to set up afresh.
  private async reload(repo: CaseRepository): Promise<void> {
    const started = ++this.reloadsStarted;
    const wasSetUp = this.state.settings !== null;
    const data = await loadFolder(repo, this.env.catalogue, { wasSetUp });
    // Settings that vanish from a set-up folder are a drive gone from sight, never a folder to set
    // up afresh.
    if (!data.settings && wasSetUp) {
      throw new StorageError(missingFolderMessage(this.state.root ?? ''), 'io');
    }
    if (this.state.repo !== repo || started < this.reloadShown) return;
    this.reloadShown = started;
    this.apply(data);
  }

  // In the library as shown, and not a built-in catalogue row that was never saved.
  private isStoredItem(item: OrderLibraryItem): boolean {
    const shown = this.state.orderLibrary.find((candidate) => candidate.id === item.id);
    if (!shown) return false;
    const isBuiltIn =
      shown.updatedAt === catalogueStamp && this.env.catalogue.some((row) => row.id === item.id);
    return !isBuiltIn;
  }

  // The open folder is watched for changes made elsewhere; one folder at a time.
  private watch(root: string | null): void {
    if (this.watched?.root === root) return;
    this.watched?.stop();
    this.watched = null;
    if (root && this.env.watchFolder) {
      this.watched = { root, stop: this.env.watchFolder(root, () => this.changedOnDisk()) };
    }
  }

  // Changes coming in while a reload runs are taken by one more reload after it, not one each.
  private async changedOnDisk(): Promise<void> {
    const repo = this.state.repo;
    if (!repo) return;
    if (this.refreshing) {
      this.refreshAgain = true;
      return;
    }
    this.refreshing = true;
    try {
      do {
        this.refreshAgain = false;
        try {
          await this.reload(repo);
          if (this.changeFailure) this.dismiss(this.changeFailure.id);
          this.changeFailure = null;
        } catch (error) {
          const text = messageOf(error) || '無法重新載入資料夾';
          if (this.changeFailure?.text !== text) {
            if (this.changeFailure) this.dismiss(this.changeFailure.id);
            this.changeFailure = { id: this.notify(text, 'error', { lasting: true }), text };
          }
        }
      } while (this.refreshAgain && this.state.repo === repo);
    } finally {
      this.refreshing = false;
    }
  }

  private async refresh(): Promise<void> {
    if (this.state.repo) await this.reload(this.state.repo);
  }

  // `keep` says what a written result changes in the state, for when the reload after it fails:
  // the write stands and is reported as such, and the next save starts from the stamp it wrote
  // instead of being refused as a conflict with itself.
  private async run<T>(
    operation: (repo: CaseRepository) => Promise<T>,
    keep?: (result: T) => Partial<AppData>,
  ): Promise<T> {
    const repo = this.state.repo;
    if (!repo) throw new StorageError('尚未開啟資料夾', 'io');
    let result: T;
    try {
      // Writing into a drive that is not mounted would put the files on the mount point.
      if (!(await this.isThere(repo))) {
        throw new StorageError(missingFolderMessage(this.state.root ?? ''), 'io');
      }
      result = await operation(repo);
    } catch (error) {
      if (isStorageError(error, 'conflict')) {
        const reloadError = await this.reload(repo).then(
          () => null,
          (failure: unknown) => failure,
        );
        // The screens show what was not saved themselves: the kept-edits bar, the dialog's note.
        this.notify(`${error.message}（已重新載入最新資料）`, 'error');
        if (reloadError)
          this.notify(messageOf(reloadError) || '操作失敗', 'error', { lasting: true });
      } else {
        this.notify(messageOf(error) || '操作失敗', 'error', { lasting: true });
      }
      throw error;
    }
    try {
      await this.reload(repo);
    } catch (failure) {
      if (keep && this.state.repo === repo) this.set(keep(result));
      this.notify(messageOf(failure) || '無法重新載入資料夾', 'error', { lasting: true });
    }
    return result;
  }

  // There and readable, and for a set-up folder with its settings still in it: an empty mount
  // point where the drive was has none.
  private async isThere(repo: CaseRepository): Promise<boolean> {
    if (!(await isReachable(repo.storage))) return false;
    return this.state.settings === null || repo.isInitialized();
  }

  private async initialize(input: SetupInput): Promise<void> {
    await this.run(async (repo) =>
      repo.initialize(
        input.companyName,
        undefined,
        {
          industry: input.industry ?? 'curtain',
          caseNumberPrefix: input.caseNumberPrefix ?? 'VSC',
          statusLabels: input.statusLabels ?? {},
          hiddenStatuses: input.hiddenStatuses ?? [],
          assignees: input.assignees ?? [],
          factories: input.factories ?? [],
        },
        input.logo ? await bytesOf(input.logo) : undefined,
      ),
    );
    // Remembered once set up, so that a later start can tell a folder gone from sight from one
    // never set up.
    if (this.env.desktop && this.state.root && this.state.settings)
      this.env.rememberRoot(this.state.root);
    this.notify('資料夾已初始化');
  }

  private async setLogo(file: Blob | null): Promise<void> {
    await this.run(async (repo) => {
      const settings = await repo.loadSettings();
      if (!settings) return;
      if (file) {
        const logoPath = await repo.writeLogo(await bytesOf(file));
        await repo.saveSettings({ ...settings, logoPath });
      } else {
        await repo.removeLogo();
        await repo.saveSettings({ ...settings, logoPath: null });
      }
    });
  }

  // An import's plan (an old edition's export, a phone's backup) and what it would do here.
  private async previewImport<P extends LegacyPlan<PlannedCase>>(
    read: () => P,
  ): Promise<{ plan: P; preview: LegacyPreview }> {
    const repo = this.state.repo;
    if (!repo) throw new StorageError('尚未開啟資料夾', 'io');
    const plan = read();
    return { plan, preview: await previewLegacyImport(repo, plan) };
  }

  private async backupFolder(
    onProgress?: (done: number, total: number) => void,
  ): Promise<{ bytes: Uint8Array; fileName: string }> {
    const { root } = this.state;
    if (!root) throw new Error('尚未開啟資料夾');
    const bytes = await makeBackup(this.env.storageFor(root), onProgress);
    return { bytes, fileName: backupFileName(this.env.today()) };
  }

  private async restoreFromBackup(
    file: Blob,
    onProgress?: (done: number, total: number) => void,
  ): Promise<void> {
    const { root } = this.state;
    try {
      if (!root || this.state.initialized) throw new Error('只能還原到尚未設定的資料夾');
      await restoreBackup(this.env.storageFor(root), await bytesOf(file), onProgress);
    } catch (error) {
      const reason = messageOf(error);
      this.notify(reason ? `無法從備份還原：${reason}` : '無法從備份還原', 'error');
      throw error;
    }
    await this.openRoot(root);
    if (this.state.initialized) this.notify('已從備份還原');
  }

  // The screen tells of a failure; what was written before it stays, and is not reloaded here
  // (the next reload or the same import again shows it).
  private async importInto(
    apply: (repo: CaseRepository) => Promise<LegacyImportResult>,
  ): Promise<LegacyImportResult> {
    const repo = this.state.repo;
    if (!repo) throw new StorageError('尚未開啟資料夾', 'io');
    // Writing into a drive that is not mounted would put the files on the mount point.
    if (!(await this.isThere(repo))) {
      throw new StorageError(missingFolderMessage(this.state.root ?? ''), 'io');
    }
    const result = await apply(repo);
    try {
      await this.reload(repo);
    } catch (failure) {
      this.notify(messageOf(failure) || '無法重新載入資料夾', 'error', { lasting: true });
    }
    return result;
  }

  private async mergeCustomer(fromId: string, intoId: string): Promise<CustomerMerge> {
    const from = this.state.customers.find((customer) => customer.id === fromId);
    const into = this.state.customers.find((customer) => customer.id === intoId);
    let merge: CustomerMerge;
    try {
      merge = await this.run(
        (repo) => repo.mergeCustomer(fromId, intoId, from?.updatedAt),
        (done) => {
          let cases = this.state.cases;
          for (const entry of done.moved) cases = withCase(cases, entry);
          return {
            cases,
            customers: this.state.customers.filter((customer) => customer.id !== fromId),
          };
        },
      );
    } catch (error) {
      // Cases moved before the one that failed are moved on disk: shown as they are, so the next
      // save of one starts from its new stamp. (A conflict has already reloaded.)
      if (!isStorageError(error, 'conflict')) await this.refresh().catch(() => undefined);
      throw error;
    }
    const moved = merge.moved.length;
    this.notify(
      `已將 ${from?.name ?? '客戶'} 合併到 ${into?.name ?? '客戶'}${moved > 0 ? `（移動 ${moved} 件案件）` : ''}`,
    );
    for (const failure of merge.renameFailures) {
      const folder = merge.moved.find((entry) => entry.record.id === failure.caseId)?.folder;
      this.notify(folderKeptMessage(folder ?? failure.caseId, failure.message), 'error');
    }
    return merge;
  }

  private createCase(input: NewCaseInput): Promise<CaseEntry> {
    const prefix = this.state.settings?.caseNumberPrefix ?? 'VSC';
    return this.run(
      async (repo) => {
        const id = await repo.nextCaseId(prefix, this.env.today());
        // Read afresh: the customer may have been added a moment ago in the same dialog.
        const { customers } = await repo.loadCustomers();
        const customer = customers.find((candidate) => candidate.id === input.customerId);
        const record = newCaseRecord({ id, ...input }, (this.env.clock ?? nowStamp)());
        return repo.saveCase(record, customer?.name ?? '', null);
      },
      (entry) => ({ cases: withCase(this.state.cases, entry) }),
    );
  }
}
