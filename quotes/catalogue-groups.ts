// Grouping and display rules of the catalogue browser: brand, category, line.
import { orderItemTypeLabels } from '../core/records';
import type { OrderLibraryItem } from './order-library';

export type Group<T> = { key: string; items: T[] };

export type SeriesParts = { category: string; line: string };

export function brandKey(item: Pick<OrderLibraryItem, 'brand'>): string {
  return item.brand.trim() || '未填品牌';
}

export function splitSeries(item: Pick<OrderLibraryItem, 'series'>, fallback: string): SeriesParts {
  const segments = item.series
    .split('／')
    .map((segment) => segment.trim())
    .filter((segment) => segment !== '');
  const [category, ...line] = segments;
  if (category === undefined) return { category: fallback, line: '' };
  return { category, line: line.join('／') };
}

export function categoryOf(item: Pick<OrderLibraryItem, 'series' | 'type'>): string {
  return splitSeries(item, orderItemTypeLabels[item.type]).category;
}

// Groups in the order their keys first occur; one map keeps it a single pass.
export function groupInOrder<T>(list: readonly T[], keyOf: (item: T) => string): Group<T>[] {
  const groups = new Map<string, Group<T>>();
  for (const item of list) {
    const key = keyOf(item);
    const group = groups.get(key);
    if (group) group.items.push(item);
    else groups.set(key, { key, items: [item] });
  }
  return [...groups.values()];
}

// Largest brand first; the sort is stable, so equal counts keep first-occurrence order.
export function brandGroups<T extends Pick<OrderLibraryItem, 'brand'>>(
  list: readonly T[],
): Group<T>[] {
  return groupInOrder(list, brandKey).sort((a, b) => b.items.length - a.items.length);
}

type PricedFields = Pick<OrderLibraryItem, 'publicListPrice' | 'publicListPriceUnit'>;

export function priceSummary(items: readonly PricedFields[]): string | null {
  let min = Number.POSITIVE_INFINITY;
  let max = Number.NEGATIVE_INFINITY;
  let pricedCount = 0;
  const units = new Set<string>();
  for (const item of items) {
    const price = item.publicListPrice;
    if (typeof price !== 'number') continue;
    pricedCount += 1;
    min = Math.min(min, price);
    max = Math.max(max, price);
    units.add(item.publicListPriceUnit || '待補');
  }
  if (pricedCount === 0) return null;
  const range = min === max ? `${min}` : `${min}～${max}`;
  const partly = pricedCount < items.length ? '（部分待補）' : '';
  return `${range} 元／${[...units].join('／')}${partly}`;
}

export function blockCaption(items: readonly PricedFields[]): string {
  return `${items.length} 個色號・牌價 ${priceSummary(items) ?? '待補'}`;
}

export function chipLabel(
  item: Pick<OrderLibraryItem, 'productCode' | 'colorCode' | 'productName'>,
): string {
  const { productCode, colorCode } = item;
  if (colorCode !== '' && colorCode !== productCode) {
    const isExtension = productCode === '' || colorCode.startsWith(productCode);
    return isExtension ? colorCode : `${productCode} ${colorCode}`;
  }
  return productCode || item.productName;
}

export function listPriceText(
  item: Pick<OrderLibraryItem, 'publicListPrice' | 'publicListPriceUnit' | 'unit'>,
): string {
  if (typeof item.publicListPrice !== 'number') return '牌價待補';
  return `${item.publicListPrice} 元／${item.publicListPriceUnit || item.unit || '待補'}`;
}

export function chipHint(item: OrderLibraryItem): string {
  return `${item.productName}｜色號 ${item.colorCode || '待補'}｜${listPriceText(item)}`;
}
