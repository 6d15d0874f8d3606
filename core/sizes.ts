// Sizes and quantities as a shop types them, read the same way wherever they are typed (quick
// measurement on site, the item form in the case editor): full-width digits and a full-width
// point, an optional unit after the number, and a reason for every text that makes no sense.
export type SizeUnit = 'cm' | 'mm';

export const sizeUnits: readonly SizeUnit[] = ['cm', 'mm'];

export const unitWords: Record<SizeUnit, string> = { cm: '公分', mm: '毫米' };

// No window, door or cabinet of a home is 20 metres wide: such a size was typed in the wrong
// unit or with a digit too many.
export const maxSizeCm = 2000;

export const sizeRefusals = {
  notANumber: '請輸入有效的正數尺寸',
  notPositive: '尺寸必須大於零',
  tooSmall: '尺寸過小，請確認輸入單位',
  tooLarge: `尺寸不可超過 ${maxSizeCm} 公分，請確認輸入單位`,
} as const;

export const quantityRefusal = '數量請輸入 1 以上的整數';

export type SizeReading =
  | {
      ok: true;
      cm: number;
      // The number as typed and the unit it was typed in: the chosen one, or the one written
      // after the number, which wins.
      typed: number;
      unit: SizeUnit;
    }
  | { ok: false; reason: string };

// Half up, and first rid of binary noise so that 1.0005 rounds like it reads.
export function roundTo3(value: number): number {
  const scaled = Number((value * 1000).toPrecision(15));
  return Math.round(scaled) / 1000 + 0;
}

// Without an exponent or grouping, whatever the size.
export function plainNumber(value: number): string {
  return value.toLocaleString('en-US', { useGrouping: false, maximumFractionDigits: 3 });
}

// NFKC turns full-width digits, the full-width point "．" and full-width letters into ASCII.
export const normalisedNumberText = (text: string): string => text.normalize('NFKC').trim();

// Digits, optionally a point and more digits: no sign, exponent, grouping, hexadecimal or
// "Infinity", and no point without a digit on both sides.
const plainPattern = /^[0-9]+(?:\.[0-9]+)?$/;
const suffixPattern = /^([0-9]+(?:\.[0-9]+)?)\s*(mm|公釐|毫米|cm|公分)$/i;

const unitOfSuffix = (suffix: string): SizeUnit =>
  ['mm', '公釐', '毫米'].includes(suffix.toLowerCase()) ? 'mm' : 'cm';

function splitUnit(typed: string, unit: SizeUnit): { digits: string; unit: SizeUnit } | null {
  if (plainPattern.test(typed)) return { digits: typed, unit };
  const match = suffixPattern.exec(typed);
  if (!match?.[1] || !match[2]) return null;
  return { digits: match[1], unit: unitOfSuffix(match[2]) };
}

// A size in centimetres, or the reason the text is not one.
export function readSize(text: string, unit: SizeUnit): SizeReading {
  const split = splitUnit(normalisedNumberText(text), unit);
  if (!split) return { ok: false, reason: sizeRefusals.notANumber };
  const typed = Number(split.digits);
  const value = split.unit === 'mm' ? typed / 10 : typed;
  // Hundreds of digits read as Infinity: far too large, not "no number".
  if (!Number.isFinite(value)) return { ok: false, reason: sizeRefusals.tooLarge };
  if (value <= 0) return { ok: false, reason: sizeRefusals.notPositive };
  const cm = roundTo3(value);
  if (cm === 0) return { ok: false, reason: sizeRefusals.tooSmall };
  if (cm > maxSizeCm) return { ok: false, reason: sizeRefusals.tooLarge };
  return { ok: true, cm, typed, unit: split.unit };
}

export function parseSize(text: string, unit: SizeUnit): number {
  const reading = readSize(text, unit);
  if (!reading.ok) throw new Error(reading.reason);
  return reading.cm;
}

// For a size that may stay unknown (a curtain box, an item not yet measured): empty text is 0.
// The reason names the field and says it may be left empty, except for a size too large, whose
// own reason says more.
export function readOptionalSize(text: string, unit: SizeUnit, label: string): SizeReading {
  if (text.trim() === '') return { ok: true, cm: 0, typed: 0, unit };
  const reading = readSize(text, unit);
  if (reading.ok || reading.reason === sizeRefusals.tooLarge) return reading;
  return { ok: false, reason: `${label}請輸入有效的正數，或留空` };
}

export function parseOptionalSize(text: string, unit: SizeUnit, label: string): number {
  const reading = readOptionalSize(text, unit, label);
  if (!reading.ok) throw new Error(reading.reason);
  return reading.cm;
}

export type QuantityReading = { ok: true; quantity: number } | { ok: false; reason: string };

// Whole pieces, at least one; an empty field means one.
export function readQuantity(text: string | undefined): QuantityReading {
  const typed = normalisedNumberText(text ?? '');
  if (typed === '') return { ok: true, quantity: 1 };
  const quantity = Number(typed);
  if (!/^[0-9]+$/.test(typed) || !(quantity >= 1) || !Number.isSafeInteger(quantity)) {
    return { ok: false, reason: quantityRefusal };
  }
  return { ok: true, quantity };
}

export function parseQuantity(text: string | undefined): number {
  const reading = readQuantity(text);
  if (!reading.ok) throw new Error(reading.reason);
  return reading.quantity;
}

// The text a form shows for a stored size: 0 (never measured) is empty.
export function formatSize(cm: number, unit: SizeUnit): string {
  if (cm === 0) return '';
  return plainNumber(roundTo3(unit === 'mm' ? cm * 10 : cm));
}

// What has been typed so far, in the other unit; a text that is not a plain number yet (or says
// its own unit) is left for the user.
export function convertSizeText(text: string, from: SizeUnit, to: SizeUnit): string {
  if (from === to) return text;
  const typed = normalisedNumberText(text);
  if (!plainPattern.test(typed)) return text;
  const value = Number(typed);
  if (!Number.isFinite(value)) return text;
  return plainNumber(roundTo3(value * (to === 'mm' ? 10 : 0.1)));
}

// Tape measures read in centimetres or millimetres; a size far outside what a window is in the
// chosen unit was most likely read in the other one: over 600 in centimetres (6 metres), under
// 10 in millimetres (1 centimetre).
export const implausibleCmAbove = 600;
export const implausibleMmBelow = 10;

function otherUnitHint(typed: number, unit: SizeUnit): string | null {
  if (unit === 'cm' && typed > implausibleCmAbove) {
    return `超過 ${implausibleCmAbove} 公分，像是以毫米量的`;
  }
  if (unit === 'mm' && typed < implausibleMmBelow) {
    return `不到 ${implausibleMmBelow} 毫米，像是以公分量的`;
  }
  return null;
}

// "寬 800 公分（超過 600 公分，像是以毫米量的）", or null for a size that looks like its unit, or
// for no size at all (that has its own reason).
export function implausibleSize(label: string, text: string, unit: SizeUnit): string | null {
  if (text.trim() === '') return null;
  const reading = readSize(text, unit);
  if (!reading.ok) return null;
  const hint = otherUnitHint(reading.typed, reading.unit);
  if (!hint) return null;
  return `${label} ${plainNumber(reading.typed)} ${unitWords[reading.unit]}（${hint}）`;
}

export function implausibleQuestion(lines: readonly string[]): string {
  return ['以下尺寸看起來不像所選的單位：', ...lines, '確定照這樣儲存嗎？'].join('\n');
}

// A reason as shown away from its field (beside a form's confirm button): led by the field's
// name unless it already names it.
export function labelledReason(label: string, reason: string): string {
  return reason.startsWith(label) ? reason : `${label}：${reason}`;
}
