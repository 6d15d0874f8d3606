// Rules of the items tab: codes for new items, folding an edited item into the case, and the
// number fields of the item form.
import { newCaseWindow } from '../../core/builders';
import { reconcileOrderItems } from '../../core/order-items';
import {
  type CaseRecord,
  type CaseWindow,
  curtainTypeLabels,
  noCurtainTypeSummary,
  type WindowOrderItem,
  windowTypeLabels,
} from '../../core/records';
import { type Placed, placesOf, reinsert } from '../../core/reinsert';
import type { IndustryTemplate } from '../../core/templates';

export type ItemsPatch = Pick<CaseRecord, 'windows' | 'windowOrderItems'>;

const digitsOnly = /^[0-9]+$/;

// Codes in any other form (kept from an imported spreadsheet, typed by hand) never block or
// bump the numbering.
export function nextItemCode(windows: Pick<CaseWindow, 'code'>[], prefix: string): string {
  let largest = 0;
  for (const { code } of windows) {
    if (!code.startsWith(prefix)) continue;
    const digits = code.slice(prefix.length);
    if (!digitsOnly.test(digits)) continue;
    largest = Math.max(largest, Number(digits));
  }
  return `${prefix}${String(largest + 1).padStart(2, '0')}`;
}

export function newItemFor(windows: CaseWindow[], template: IndustryTemplate): CaseWindow {
  return newCaseWindow({
    code: nextItemCode(windows, template.itemCodePrefix),
    room: template.roomPresets[0] ?? '',
    name: template.curtainFields ? '一般窗' : '',
  });
}

// Order lines follow the windows only where the trade derives them; elsewhere they are made by
// hand and an edited item leaves them alone.
export function applyItem(
  draft: ItemsPatch,
  item: CaseWindow,
  template: IndustryTemplate,
): ItemsPatch {
  const isKnown = draft.windows.some((window) => window.id === item.id);
  const windows = isKnown
    ? draft.windows.map((window) => (window.id === item.id ? item : window))
    : [...draft.windows, item];
  const windowOrderItems = template.expandOrderItems
    ? reconcileOrderItems(windows, draft.windowOrderItems)
    : draft.windowOrderItems;
  return { windows, windowOrderItems };
}

// What deleting an item takes away with it, kept so that the deletion can be undone.
export type RemovedItem = {
  items: Placed<CaseWindow>[];
  lines: Placed<WindowOrderItem>[];
};

export function removeItem(draft: ItemsPatch, itemId: string): ItemsPatch {
  return {
    windows: draft.windows.filter((window) => window.id !== itemId),
    windowOrderItems: draft.windowOrderItems.filter((line) => line.windowId !== itemId),
  };
}

export function removedWith(draft: ItemsPatch, itemId: string): RemovedItem {
  return {
    items: placesOf(draft.windows, (window) => window.id === itemId),
    lines: placesOf(draft.windowOrderItems, (line) => line.windowId === itemId),
  };
}

export function restoreItem(draft: ItemsPatch, removed: RemovedItem): ItemsPatch {
  return {
    windows: reinsert(draft.windows, removed.items),
    windowOrderItems: reinsert(draft.windowOrderItems, removed.lines),
  };
}

// "已刪除 W01", naming the order lines that went with it.
export function removedItemText(item: CaseWindow, removed: RemovedItem): string {
  const lines = removed.lines.length;
  return `已刪除 ${item.code}${lines > 0 ? `，同時刪除 ${lines} 筆下單項目` : ''}`;
}

// The form edits its numbers as text, so that a cleared field stays empty while the user types.
export type NumberField = 'widthCm' | 'heightCm' | 'quantity' | 'boxWidthCm' | 'boxDepthCm';
export type NumberTexts = Record<NumberField, string>;

// A size never measured is stored as 0 and shown as an empty field.
export function sizeInputText(value: number): string {
  return value === 0 ? '' : String(value);
}

function typedNumber(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

export function sizeFromText(text: string): number {
  return typedNumber(text) ?? 0;
}

export function quantityFromText(text: string): number {
  return Math.max(1, typedNumber(text) ?? 1);
}

export function numberTexts(item: CaseWindow): NumberTexts {
  return {
    widthCm: sizeInputText(item.widthCm),
    heightCm: sizeInputText(item.heightCm),
    quantity: String(item.quantity),
    boxWidthCm: sizeInputText(item.boxWidthCm),
    boxDepthCm: sizeInputText(item.boxDepthCm),
  };
}

export function withNumbers(item: CaseWindow, texts: NumberTexts): CaseWindow {
  return {
    ...item,
    widthCm: sizeFromText(texts.widthCm),
    heightCm: sizeFromText(texts.heightCm),
    quantity: quantityFromText(texts.quantity),
    boxWidthCm: sizeFromText(texts.boxWidthCm),
    boxDepthCm: sizeFromText(texts.boxDepthCm),
  };
}

export function sizeLabel(value: number): string {
  return value === 0 ? '?' : String(value);
}

export function itemSize(item: Pick<CaseWindow, 'widthCm' | 'heightCm'>): string {
  return `${sizeLabel(item.widthCm)} × ${sizeLabel(item.heightCm)}`;
}

export function itemTitle(item: Pick<CaseWindow, 'room' | 'name'>): string {
  return `${item.room}｜${item.name}`;
}

// An item's card on a narrow view: each column of the table under its heading, so the card shows
// all that the row does.
export type CardField = { label: string; value: string };

export function itemCardFields(item: CaseWindow, template: IndustryTemplate): CardField[] {
  const fields: CardField[] = [{ label: '寬 × 高 (cm)', value: itemSize(item) }];
  if (template.curtainFields) {
    const curtain = item.curtainType ? curtainTypeLabels[item.curtainType] : noCurtainTypeSummary;
    fields.push(
      { label: '窗型', value: windowTypeLabels[item.windowType] },
      { label: '窗簾', value: curtain },
    );
  }
  fields.push(
    { label: '數量', value: String(item.quantity) },
    { label: '照片', value: String(item.photos.length) },
  );
  return fields;
}
