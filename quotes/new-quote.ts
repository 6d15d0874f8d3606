// A new draft quote, prefilled with one line per measured window.
import {
  type CaseRecord,
  type CaseWindow,
  curtainTypeLabels,
  newId,
  type QuoteDefaults,
  windowTypeLabels,
} from '../core/records';
import type { Quote, QuoteItem } from './quote';
import { builtInQuoteDefaults } from './quote';
import { nextQuoteNumber } from './quote-numbers';
import { computeQuoteTotals } from './totals';

const dayMs = 86_400_000;

export function newQuoteItem(fields: Partial<QuoteItem> = {}): QuoteItem {
  return {
    id: newId(),
    windowId: null,
    name: '',
    spec: '',
    unit: '式',
    quantity: 1,
    unitPrice: 0,
    lineTotal: 0,
    ...fields,
  };
}

function sizeText(caseWindow: CaseWindow): string {
  const { widthCm, heightCm } = caseWindow;
  return widthCm && heightCm ? `${widthCm}×${heightCm}cm` : '';
}

function windowSpec(caseWindow: CaseWindow, hasCurtainFields: boolean): string {
  const parts = hasCurtainFields
    ? [
        windowTypeLabels[caseWindow.windowType],
        caseWindow.curtainType ? curtainTypeLabels[caseWindow.curtainType] : '',
        sizeText(caseWindow),
        caseWindow.needsMotorControl ? '含馬達' : '',
      ]
    : [sizeText(caseWindow), caseWindow.note.trim()];
  return parts.filter((part) => part).join('／');
}

export function windowQuoteItem(caseWindow: CaseWindow, hasCurtainFields: boolean): QuoteItem {
  return newQuoteItem({
    windowId: caseWindow.id,
    name: `${caseWindow.code} ${caseWindow.room} ${caseWindow.name}`.trim(),
    spec: windowSpec(caseWindow, hasCurtainFields),
    unit: hasCurtainFields ? '窗' : '式',
    quantity: caseWindow.quantity || 1,
  });
}

// The validity date is a UTC calendar date, so a quote made early in the Taipei morning
// counts from the previous UTC day.
export function validUntilFrom(now: Date, validDays: number): string | null {
  const days = Number.isFinite(validDays) ? validDays : builtInQuoteDefaults.validDays;
  const until = new Date(now.getTime() + days * dayMs);
  return Number.isNaN(until.getTime()) ? null : until.toISOString().slice(0, 10);
}

export function newQuote(
  record: CaseRecord,
  defaults: QuoteDefaults,
  hasCurtainFields: boolean,
  now: Date = new Date(),
): Quote {
  const stamp = now.toISOString();
  return computeQuoteTotals({
    id: newId(),
    number: nextQuoteNumber(record),
    title: record.title,
    status: 'draft',
    items: record.windows.map((caseWindow) => windowQuoteItem(caseWindow, hasCurtainFields)),
    discount: 0,
    taxRateBasisPoints: defaults.taxRateBasisPoints,
    subtotal: 0,
    taxAmount: 0,
    total: 0,
    validUntil: validUntilFrom(now, defaults.validDays),
    paymentTerms: defaults.paymentTerms,
    notes: '',
    signature: null,
    createdAt: stamp,
    updatedAt: stamp,
  });
}
