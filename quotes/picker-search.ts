// The catalogue picker's search over the order library: which items it offers, in which order,
// what a query matches and what the notice says.

import type { OrderItemType } from '../core/records';
import { compareText } from './collation';
import type { OrderLibraryItem } from './order-library';

export const pickerRowLimit = 30;

type Candidates = {
  items: readonly OrderLibraryItem[];
  // The text a query is looked for in, one per item, normalised once.
  texts: readonly string[];
};

// Full-width letters and digits typed on a Chinese keyboard become the half-width codes of the
// catalogue, and the series' "／" becomes "/". Searched text goes through the same fold, so a
// query typed either way finds it.
export function normaliseText(text: string): string {
  return text.normalize('NFKC').toLowerCase();
}

export function normaliseQuery(text: string): string {
  return normaliseText(text).trim();
}

const sortKey = (item: OrderLibraryItem) =>
  `${item.brand}|${item.series}|${item.productCode}|${item.colorCode}`;

const searchText = (item: OrderLibraryItem) =>
  normaliseText(
    `${item.brand} ${item.series} ${item.productName} ${item.productCode} ${item.colorCode}`,
  );

// The library list is replaced, never changed in place, so its identity stands for its content:
// sorting and normalising run once per load, not per keystroke.
const prepared = new WeakMap<readonly OrderLibraryItem[], Candidates>();

function candidatesOf(library: readonly OrderLibraryItem[]): Candidates {
  let candidates = prepared.get(library);
  if (!candidates) {
    const keyed = library
      .filter((item) => item.active)
      .map((item) => ({ item, key: sortKey(item) }))
      .sort((a, b) => compareText(a.key, b.key));
    const items = keyed.map(({ item }) => item);
    candidates = { items, texts: items.map(searchText) };
    prepared.set(library, candidates);
  }
  return candidates;
}

// Only active items are offered, so a pick is never refused.
export function pickerCandidates(
  library: readonly OrderLibraryItem[],
): readonly OrderLibraryItem[] {
  return candidatesOf(library).items;
}

const byType = new WeakMap<readonly OrderLibraryItem[], Map<OrderItemType, OrderLibraryItem[]>>();

// The same list for the same library and type, so that the prepared candidates above are kept
// across order lines and redraws.
export function libraryOfType(
  library: readonly OrderLibraryItem[],
  type: OrderItemType,
): readonly OrderLibraryItem[] {
  let lists = byType.get(library);
  if (!lists) {
    lists = new Map();
    byType.set(library, lists);
  }
  let list = lists.get(type);
  if (!list) {
    list = library.filter((item) => item.type === type);
    lists.set(type, list);
  }
  return list;
}

export type PickerResult = {
  query: string;
  // All matches counted; only the first `pickerRowLimit` are kept.
  count: number;
  rows: OrderLibraryItem[];
};

export function searchPicker(library: readonly OrderLibraryItem[], text: string): PickerResult {
  const query = normaliseQuery(text);
  if (query === '') return { query, count: 0, rows: [] };
  const { items, texts } = candidatesOf(library);
  const rows: OrderLibraryItem[] = [];
  let count = 0;
  texts.forEach((candidate, i) => {
    if (!candidate.includes(query)) return;
    count += 1;
    const item = items[i];
    if (item && rows.length < pickerRowLimit) rows.push(item);
  });
  return { query, count, rows };
}

export const pickerReminder = '帶入型錄牌價後，請確認計價數量、基本才數與稅別。';

export function pickerNotice({ query, count }: Pick<PickerResult, 'query' | 'count'>): string {
  if (query === '') return `選品牌、類型後點色號即可帶入。${pickerReminder}`;
  const cut = count > pickerRowLimit ? `，顯示前${pickerRowLimit}筆；可縮小搜尋` : '';
  return `符合 ${count} 筆${cut}。${pickerReminder}`;
}
