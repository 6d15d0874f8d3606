// The texts of the printed quote sheet that are worked out rather than copied from the quote.
import type { QuoteDefaults } from '../../core/records';
import type { Quote, SignatureMethod } from '../quote';
import { formatMoney } from '../totals';

export const defaultNotes = '尺寸、材質與施作內容以最終確認為準。';

// "電話 …　統編 …", each part only when there is something to show; empty when neither is.
export function companyContactLine(defaults: Pick<QuoteDefaults, 'phone' | 'taxId'>): string {
  const parts = [];
  if (defaults.phone.trim()) parts.push(`電話 ${defaults.phone.trim()}`);
  if (defaults.taxId.trim()) parts.push(`統編 ${defaults.taxId.trim()}`);
  return parts.join('\u3000');
}

// 500 basis points is "5%", 525 is "5.25%".
export function taxRateLabel(basisPoints: number): string {
  return `營業稅 ${basisPoints / 100}%`;
}

export type TotalsRow = { label: string; amount: string; isTotal: boolean };

export function totalsRows(
  quote: Pick<Quote, 'subtotal' | 'discount' | 'taxRateBasisPoints' | 'taxAmount' | 'total'>,
): TotalsRow[] {
  const rows: TotalsRow[] = [
    { label: '未稅小計', amount: formatMoney(quote.subtotal), isTotal: false },
  ];
  if (quote.discount > 0) {
    rows.push({ label: '折扣', amount: `\u2212 ${formatMoney(quote.discount)}`, isTotal: false });
  }
  if (quote.taxRateBasisPoints > 0) {
    rows.push({
      label: taxRateLabel(quote.taxRateBasisPoints),
      amount: formatMoney(quote.taxAmount),
      isTotal: false,
    });
  }
  rows.push({ label: '總計', amount: formatMoney(quote.total), isTotal: true });
  return rows;
}

// Signing times are stored in UTC; the customer signed in Taiwan, so that is the clock shown,
// whatever zone the printing computer is set to.
let signedAtFormat: Intl.DateTimeFormat | undefined;
const signedAtOptions: Intl.DateTimeFormatOptions = {
  year: 'numeric',
  month: 'numeric',
  day: 'numeric',
  hour: 'numeric',
  minute: '2-digit',
  hourCycle: 'h23',
  timeZone: 'Asia/Taipei',
};

// E.g. 2026/9/12 下午2:30. Put together from the parts, as engines differ in the spaces and in
// the day periods (凌晨, 中午…) that their own patterns give.
export function signedAtText(signedAt: string): string {
  const date = new Date(signedAt);
  if (Number.isNaN(date.getTime())) return signedAt;
  signedAtFormat ??= new Intl.DateTimeFormat('zh-TW', signedAtOptions);
  const parts = signedAtFormat.formatToParts(date);
  const part = (type: Intl.DateTimeFormatPartTypes) =>
    parts.find((p) => p.type === type)?.value ?? '';
  const hour = Number(part('hour')) % 24;
  const period = hour < 12 ? '上午' : '下午';
  const clock = hour % 12 === 0 ? 12 : hour % 12;
  return `${part('year')}/${part('month')}/${part('day')} ${period}${clock}:${part('minute')}`;
}

export function signatureMethodLabel(method: SignatureMethod): string {
  return method === 'in-person' ? '當面簽署' : '線上簽署';
}

// Free text keeps its line breaks on paper; an empty one shows the dash or the stated default.
export function textOrDash(text: string): string {
  return text.trim() ? text : '—';
}
