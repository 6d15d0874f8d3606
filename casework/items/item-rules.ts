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
import {
  convertSizeText,
  formatSize,
  labelledReason,
  readOptionalSize,
  readQuantity,
  type SizeUnit,
} from '../../core/sizes';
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

// The form edits its numbers as text, so that a cleared field stays empty while the user types,
// and reads them as quick measurement does (core/sizes), in the unit chosen in the form.
export type NumberField = 'widthCm' | 'heightCm' | 'quantity' | 'boxWidthCm' | 'boxDepthCm';
export type NumberTexts = Record<NumberField, string>;
export type NumberRefusals = Partial<Record<NumberField, string>>;

const sizeFields = ['widthCm', 'heightCm', 'boxWidthCm', 'boxDepthCm'] as const;
const boxFields: ReadonlySet<NumberField> = new Set(['boxWidthCm', 'boxDepthCm']);

export const numberFieldLabels: Record<NumberField, string> = {
  widthCm: '寬',
  heightCm: '高',
  quantity: '數量',
  boxWidthCm: '窗簾盒寬',
  boxDepthCm: '窗簾盒深',
};

// A size never measured is stored as 0 and shown as an empty field.
export function sizeInputText(value: number, unit: SizeUnit = 'cm'): string {
  return formatSize(value, unit);
}

export function numberTexts(item: CaseWindow, unit: SizeUnit = 'cm'): NumberTexts {
  return {
    widthCm: sizeInputText(item.widthCm, unit),
    heightCm: sizeInputText(item.heightCm, unit),
    quantity: String(item.quantity),
    boxWidthCm: sizeInputText(item.boxWidthCm, unit),
    boxDepthCm: sizeInputText(item.boxDepthCm, unit),
  };
}

// A change of unit converts what has been typed; the quantity stays.
export function numberTextsIn(texts: NumberTexts, from: SizeUnit, to: SizeUnit): NumberTexts {
  const next = { ...texts };
  for (const field of sizeFields) next[field] = convertSizeText(texts[field], from, to);
  return next;
}

// Sizes may stay empty (not measured yet); the quantity is whole pieces, one when empty. The box
// sizes count only while they are shown: hidden, they keep what the item had.
export function numberRefusals(
  texts: NumberTexts,
  unit: SizeUnit,
  boxShown: boolean,
): NumberRefusals {
  const refusals: NumberRefusals = {};
  for (const field of sizeFields) {
    if (boxFields.has(field) && !boxShown) continue;
    const reading = readOptionalSize(texts[field], unit, numberFieldLabels[field]);
    if (!reading.ok) refusals[field] = reading.reason;
  }
  const quantity = readQuantity(texts.quantity);
  if (!quantity.ok) refusals.quantity = quantity.reason;
  return refusals;
}

// "寬請輸入有效的正數，或留空", for the line beside "確定": the first field refused, in the
// form's order.
export function firstNumberRefusal(refusals: NumberRefusals): string | null {
  const order: NumberField[] = ['widthCm', 'heightCm', 'quantity', 'boxWidthCm', 'boxDepthCm'];
  const field = order.find((each) => refusals[each] !== undefined);
  const reason = field && refusals[field];
  return field && reason ? labelledReason(numberFieldLabels[field], reason) : null;
}

// The item with the typed numbers; a text that is refused (only ever a hidden box size, since the
// form cannot be confirmed otherwise) leaves the item's own number.
export function withNumbers(
  item: CaseWindow,
  texts: NumberTexts,
  unit: SizeUnit = 'cm',
): CaseWindow {
  const next = { ...item };
  for (const field of sizeFields) {
    const reading = readOptionalSize(texts[field], unit, numberFieldLabels[field]);
    if (reading.ok) next[field] = reading.cm;
  }
  const quantity = readQuantity(texts.quantity);
  if (quantity.ok) next.quantity = quantity.quantity;
  return next;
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
