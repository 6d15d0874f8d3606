// The built-in supplier catalogue and how its rows join the order library.
import type { OrderLibraryItem, Settings } from './records';

export type CatalogueItem = {
  id: string;
  brand: string;
  series: string;
  productCode: string;
  colorCode: string;
  publicListPrice: number | null;
  priceUnit: string | null;
  sourceNotes: string[];
  sourceWorkbook: string;
  sourceRow: number;
};

// Catalogue rows have no history of their own; one fixed stamp stands in until a row is saved.
export const catalogueStamp = '2026-10-04T00:00:00.000Z';

export function catalogueToLibraryItem(row: CatalogueItem): OrderLibraryItem {
  return {
    id: row.id,
    type: 'system',
    supplierName: '',
    brand: row.brand,
    series: row.series,
    productName: `${row.series} ${row.productCode}`,
    productCode: row.productCode,
    colorCode: row.colorCode,
    unit: row.priceUnit ?? '',
    orderSpec: row.series,
    note: [...row.sourceNotes, `${row.sourceWorkbook}，第 ${row.sourceRow} 列`].join('\n'),
    publicListPrice: row.publicListPrice,
    publicListPriceUnit: row.priceUnit ?? '',
    active: true,
    createdAt: catalogueStamp,
    updatedAt: catalogueStamp,
  };
}

type ProductFields = Pick<CatalogueItem, 'brand' | 'series' | 'productCode' | 'colorCode'>;

// JSON of the four texts keeps the key unambiguous whatever characters they hold.
export function productKey(item: ProductFields): string {
  return JSON.stringify([item.brand, item.series, item.productCode, item.colorCode]);
}

type ConvertedRow = { item: Readonly<OrderLibraryItem>; key: string };

// The whole folder is reloaded after every save, and each reload merges the
// same catalogue again: convert its rows once. The items are frozen because
// every merge hands out the same objects.
const convertedRows = new WeakMap<readonly CatalogueItem[], ConvertedRow[]>();

function convertOnce(catalogue: readonly CatalogueItem[]): ConvertedRow[] {
  let rows = convertedRows.get(catalogue);
  if (!rows) {
    rows = catalogue.map((row) => ({
      item: Object.freeze(catalogueToLibraryItem(row)),
      key: productKey(row),
    }));
    convertedRows.set(catalogue, rows);
  }
  return rows;
}

// A stored item hides the catalogue row it was saved from (same id) or one entered by hand for
// the same product (same key); the rest of the catalogue follows the stored items.
export function mergeCatalogue(
  stored: readonly OrderLibraryItem[],
  catalogue: readonly CatalogueItem[],
): OrderLibraryItem[] {
  const ids = new Set(stored.map((item) => item.id));
  const keys = new Set(stored.map(productKey));
  const merged = [...stored];
  for (const { item, key } of convertOnce(catalogue)) {
    if (!ids.has(item.id) && !keys.has(key)) merged.push(item);
  }
  return merged;
}

// The catalogue serves the curtain trade only; a folder without settings has no library yet.
export function orderLibraryFor(
  settings: Pick<Settings, 'industry'> | null,
  stored: readonly OrderLibraryItem[],
  catalogue: readonly CatalogueItem[],
): OrderLibraryItem[] {
  if (!settings) return [];
  const isCurtain = !settings.industry || settings.industry === 'curtain';
  return isCurtain ? mergeCatalogue(stored, catalogue) : [...stored];
}
