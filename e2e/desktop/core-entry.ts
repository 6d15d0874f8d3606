// The page's storage and repository code, bundled on its own so that desktop
// tests and benchmarks can run it inside the real program.

export { applyBackupImport, makeBackup, planBackupImport } from '../../core/backup';
export { newCaseRecord, newCaseWindow, newCustomer } from '../../core/builders';
export { mergeCatalogue } from '../../core/catalogue';
export { seedDemo } from '../../core/demo';
export {
  applyLegacyImport,
  planLegacyImport,
  previewLegacyImport,
  readLegacyFile,
} from '../../core/legacy-import';
export { expandOrderItems } from '../../core/order-items';
export { caseStatuses } from '../../core/records';
export { CaseRepository, toJsonText } from '../../core/repository';
export { MemoryStorage } from '../../core/storage/memory-storage';
export { NativeStorage } from '../../core/storage/native-storage';
export { OpfsStorage } from '../../core/storage/opfs-storage';
export { storageContract } from '../../core/storage/storage-contract';
export { applyStatus } from '../../core/workflow';
export { upsertQuote } from '../../quotes/case-quotes';
export { brandGroups, categoryOf, groupInOrder, splitSeries } from '../../quotes/catalogue-groups';
export { newQuote } from '../../quotes/new-quote';
export { builtInQuoteDefaults } from '../../quotes/quote';
export { syntheticCatalogue } from '../../quotes/synthetic-catalogue';
export { computeQuoteTotals } from '../../quotes/totals';
export { loadFolder } from '../../state/load-folder';
