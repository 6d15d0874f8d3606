// Everything the screens show of one data folder, read in one go after every change.

import { type CatalogueItem, orderLibraryFor } from '../core/catalogue';
import type { Customer, OrderLibraryItem, Settings } from '../core/records';
import type { CaseEntry, CaseRepository, UnreadableCase } from '../core/repository';
import { isStorageError, StorageError } from '../core/storage/folder-storage';
import type { ConflictCopy } from '../core/sync-conflicts';

export type { UnreadableCase };

export type FolderData = {
  settings: Settings | null;
  logo: Uint8Array | null;
  customers: Customer[];
  cases: CaseEntry[];
  unreadableCases: UnreadableCase[];
  orderLibrary: OrderLibraryItem[];
  // Sync engines' copies of settings.json, customers.json and order-library.json.
  documentConflicts: ConflictCopy[];
};

// settings.json, customers.json or order-library.json cannot be read: the whole folder depends on
// them, so it does not open until the file is mended.
export class UnreadableDocument extends StorageError {
  readonly file: string;

  constructor(file: string, cause: StorageError) {
    super(cause.message, cause.code, cause.detail);
    this.file = file;
  }
}

export function isUnreadableDocument(error: unknown): error is UnreadableDocument {
  return error instanceof UnreadableDocument;
}

async function reading<T>(file: string, read: Promise<T>): Promise<T> {
  try {
    return await read;
  } catch (error) {
    // A document behind a link that leads out of the folder is as unreadable as a damaged one.
    if (isStorageError(error, 'io') || isStorageError(error, 'invalid-path')) {
      throw new UnreadableDocument(file, error);
    }
    throw error;
  }
}

// The logo only decorates: one that cannot be read (a hand-edited path, a file half synced) must
// not keep the folder from opening.
async function readLogo(repository: CaseRepository, logoPath: string): Promise<Uint8Array | null> {
  try {
    return await repository.readLogo(logoPath);
  } catch {
    return null;
  }
}

// `wasSetUp`: the folder had settings when last seen, so missing ones are waited for a moment (a
// sync engine swapping the file) before the folder counts as not set up.
export async function loadFolder(
  repository: CaseRepository,
  catalogue: readonly CatalogueItem[],
  { wasSetUp = false } = {},
): Promise<FolderData> {
  const settings = await reading(
    'settings.json',
    wasSetUp ? repository.loadSettingsOfSetUpFolder() : repository.loadSettings(),
  );
  if (!settings) {
    return {
      settings,
      logo: null,
      customers: [],
      cases: [],
      unreadableCases: [],
      orderLibrary: [],
      documentConflicts: [],
    };
  }
  const [logo, book, scan, library, documentConflicts] = await Promise.all([
    settings.logoPath ? readLogo(repository, settings.logoPath) : null,
    reading('customers.json', repository.loadCustomers()),
    repository.scanCases(),
    reading('order-library.json', repository.loadOrderLibrary()),
    // Only a warning: a folder listing that fails must not keep the folder from opening.
    repository.listDocumentConflicts().catch(() => []),
  ]);
  return {
    settings,
    logo,
    customers: book.customers,
    cases: scan.cases,
    unreadableCases: scan.unreadable,
    orderLibrary: orderLibraryFor(settings, library.items, catalogue),
    documentConflicts,
  };
}
