// Everything the screens show of one data folder, read in one go after every change.

import { type CatalogueItem, orderLibraryFor } from '../core/catalogue';
import type { Customer, OrderLibraryItem, Settings } from '../core/records';
import type { CaseEntry, CaseRepository } from '../core/repository';
import type { ConflictCopy } from '../core/sync-conflicts';

export type FolderData = {
  settings: Settings | null;
  logo: Uint8Array | null;
  customers: Customer[];
  cases: CaseEntry[];
  orderLibrary: OrderLibraryItem[];
  // Sync engines' copies of settings.json, customers.json and order-library.json.
  documentConflicts: ConflictCopy[];
};

// The logo only decorates: one that cannot be read (a hand-edited path, a file half synced) must
// not keep the folder from opening.
async function readLogo(repository: CaseRepository, logoPath: string): Promise<Uint8Array | null> {
  try {
    return await repository.readLogo(logoPath);
  } catch {
    return null;
  }
}

export async function loadFolder(
  repository: CaseRepository,
  catalogue: readonly CatalogueItem[],
): Promise<FolderData> {
  const settings = await repository.loadSettings();
  if (!settings) {
    return {
      settings,
      logo: null,
      customers: [],
      cases: [],
      orderLibrary: [],
      documentConflicts: [],
    };
  }
  const [logo, book, cases, library, documentConflicts] = await Promise.all([
    settings.logoPath ? readLogo(repository, settings.logoPath) : null,
    repository.loadCustomers(),
    repository.listCases(),
    repository.loadOrderLibrary(),
    // Only a warning: a folder listing that fails must not keep the folder from opening.
    repository.listDocumentConflicts().catch(() => []),
  ]);
  return {
    settings,
    logo,
    customers: book.customers,
    cases,
    orderLibrary: orderLibraryFor(settings, library.items, catalogue),
    documentConflicts,
  };
}
