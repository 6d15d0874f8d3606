// Area in 才 (Taiwanese unit: a square of 1 台尺 = 30.3 cm, 918.09 cm²) suggested for a line
// priced per 才 from the sizes of its window.
import type { CaseWindow } from '../core/records';

export const squareCmPerCai = 30.3 * 30.3;

export type AreaSuggestion = {
  // Total 才 for all pieces of the window, to one decimal.
  cai: number;
  // How it was reached, for the button's title.
  explanation: string;
};

type Sizes = Pick<CaseWindow, 'widthCm' | 'heightCm' | 'quantity'>;

// Up to the next tenth; the small allowance keeps an exact tenth computed as 12.000000001 at 12.
const roundUpToTenth = (value: number) => Math.ceil(value * 10 - 1e-9) / 10;

const isSize = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value > 0;

// "基本才數 5"、"基本才數：5 才"、"最低 3 才"、"未滿 4 才以 4 才計" all name a billable minimum.
const minimumPatterns = [
  /(?:基本|最低|最少)(?:計價)?才數\s*[:：為]?\s*(\d+(?:\.\d+)?)/,
  /(?:最低|最少)(?:計價)?\s*(\d+(?:\.\d+)?)\s*才/,
  /未滿\s*(\d+(?:\.\d+)?)\s*才/,
];

export function minimumCaiOf(note: string | undefined): number | null {
  if (!note) return null;
  const text = note.normalize('NFKC');
  for (const pattern of minimumPatterns) {
    const found = pattern.exec(text);
    const value = found ? Number(found[1]) : Number.NaN;
    if (value > 0) return value;
  }
  return null;
}

export const isPricedPerCai = (unit: string | undefined): boolean => (unit ?? '').trim() === '才';

// Each piece is width × height ÷ 918.09, rounded up to a tenth, and at least the minimum the note
// names (the minimum is charged per piece); the window's quantity multiplies the piece.
export function areaSuggestion(
  window: Sizes | undefined,
  unit: string | undefined,
  note?: string,
): AreaSuggestion | null {
  if (!window || !isPricedPerCai(unit)) return null;
  const { widthCm, heightCm } = window;
  if (!isSize(widthCm) || !isSize(heightCm)) return null;
  const pieces = isSize(window.quantity) ? window.quantity : 1;
  const piece = roundUpToTenth((widthCm * heightCm) / squareCmPerCai);
  const minimum = minimumCaiOf(note);
  const billed = minimum !== null && piece < minimum ? minimum : piece;
  const cai = Math.round(billed * pieces * 10) / 10;
  const base = `寬 ${widthCm} × 高 ${heightCm} cm ÷ 918.09（1 才 = 30.3 × 30.3 cm），每片無條件進位至 0.1 才`;
  let atLeast = '';
  if (minimum !== null) {
    atLeast =
      billed !== piece
        ? `；未達基本才數 ${minimum} 才，每片以 ${minimum} 才計`
        : `；已達基本才數 ${minimum} 才`;
  }
  const times = pieces !== 1 ? `；× ${pieces} 片` : '';
  return { cai, explanation: `${base}${atLeast}${times}` };
}
