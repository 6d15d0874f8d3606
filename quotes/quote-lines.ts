// Editing a draft quote's lines: the check that blocks saving, pricing a line from the order
// library, and the number fields as the editor shows and reads them.
import { nowStamp } from '../core/records';
import { type Placed, reinsert } from '../core/reinsert';
import { newQuoteItem } from './new-quote';
import type { OrderLibraryItem } from './order-library';
import type { Quote, QuoteItem } from './quote';
import { computeQuoteTotals } from './totals';

export const inactiveItemRefusal = '停用品項不可新增至報價';

export const incompleteQuoteReason = '請補齊所選品項的單價、單位及計價數量，才能儲存報價。';

export type LineGaps = { unit: boolean; quantity: boolean; price: boolean };

const noGaps: LineGaps = { unit: false, quantity: false, price: false };

// The fields of a line that still need a value. Only lines priced from the library are checked:
// a fee line typed by hand may stay at 0.
export function lineGaps(item: QuoteItem): LineGaps {
  if (item.libraryItemId === undefined) return noGaps;
  return {
    unit: item.unit.trim() === '',
    quantity: !Number.isFinite(item.quantity) || item.quantity <= 0,
    price:
      item.libraryPricePending === true || !Number.isFinite(item.unitPrice) || item.unitPrice < 0,
  };
}

export function isLineIncomplete(item: QuoteItem): boolean {
  const gaps = lineGaps(item);
  return gaps.unit || gaps.quantity || gaps.price;
}

export function canSaveQuote(quote: Pick<Quote, 'items'>): boolean {
  return !quote.items.some(isLineIncomplete);
}

const joinPresent = (parts: readonly string[]) => parts.filter((part) => part !== '').join('／');

// Picking again starts from the 規格 text the line had before its first pick, so catalogue text
// never piles up. A line counted in another unit must be counted again.
export function quoteItemFromLibrary(item: OrderLibraryItem, line: QuoteItem | null): QuoteItem {
  if (!item.active) throw new Error(inactiveItemRefusal);
  const unit = item.publicListPriceUnit || item.unit;
  const baseSpec = line ? (line.libraryOriginalSpec ?? line.spec) : '';
  const price = item.publicListPrice;
  const isPriceKnown = typeof price === 'number' && Number.isFinite(price) && price >= 0;
  return {
    ...(line ?? newQuoteItem()),
    name: joinPresent([item.brand, item.productName || item.series]),
    spec: joinPresent([
      baseSpec,
      item.series,
      `品號 ${item.productCode || '待補'}`,
      `色號 ${item.colorCode || '待補'}`,
    ]),
    unit,
    quantity: line && line.unit === unit ? line.quantity : 0,
    unitPrice: isPriceKnown ? price : 0,
    libraryItemId: item.id,
    libraryOriginalSpec: baseSpec,
    libraryPricePending: !isPriceKnown,
    librarySourceNote: item.note,
  };
}

// Every edit goes through here, so totals are never stale and `updatedAt` marks the change.
export function editQuote(quote: Quote, fields: Partial<Quote>, now: string = nowStamp()): Quote {
  return computeQuoteTotals({ ...quote, ...fields, updatedAt: now });
}

export function editLine(
  quote: Quote,
  lineId: string,
  fields: Partial<QuoteItem>,
  now?: string,
): Quote {
  const items = quote.items.map((item) => (item.id === lineId ? { ...item, ...fields } : item));
  return editQuote(quote, { items }, now);
}

export function removeLine(quote: Quote, lineId: string, now?: string): Quote {
  return editQuote(quote, { items: quote.items.filter((item) => item.id !== lineId) }, now);
}

// Puts a removed line back where it was, for undoing its removal.
export function restoreLines(quote: Quote, places: Placed<QuoteItem>[], now?: string): Quote {
  return editQuote(quote, { items: reinsert(quote.items, places) }, now);
}

export function appendLine(quote: Quote, now?: string): Quote {
  return editQuote(quote, { items: [...quote.items, newQuoteItem()] }, now);
}

// The line is replaced in its place; a pick for a line that is gone, or for no line, appends.
export function placeLibraryItem(
  quote: Quote,
  lineId: string | null,
  item: OrderLibraryItem,
  now?: string,
): Quote {
  const at = lineId === null ? -1 : quote.items.findIndex((line) => line.id === lineId);
  const items = [...quote.items];
  if (at === -1) items.push(quoteItemFromLibrary(item, null));
  else items[at] = quoteItemFromLibrary(item, items[at] ?? null);
  return editQuote(quote, { items }, now);
}

// The number fields show 0 as empty, so the placeholder reads through; an empty entry is 0.
export function amountText(amount: number): string {
  return amount === 0 || !Number.isFinite(amount) ? '' : String(amount);
}

export function amountFromText(text: string): number {
  const trimmed = text.trim();
  if (trimmed === '') return 0;
  const amount = Number(trimmed);
  return Number.isFinite(amount) ? amount : 0;
}

export function priceText(item: QuoteItem): string {
  return item.libraryPricePending ? '' : amountText(item.unitPrice);
}

export function pricePlaceholder(item: QuoteItem): string {
  return item.libraryPricePending ? '待補' : '單價';
}

// A cleared price is "still to be filled in", not a price of 0; a typed 0 is a real price.
export function priceEntry(text: string): Pick<QuoteItem, 'unitPrice' | 'libraryPricePending'> {
  return { unitPrice: amountFromText(text), libraryPricePending: text.trim() === '' };
}
