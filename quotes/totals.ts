// Quote arithmetic in New Taiwan dollars.
import type { Quote } from './quote';

// Exact halves go toward positive infinity (Math.round's own rule). Binary doubles cannot hold
// most decimals, so 0.7 × 45 comes out as 31.499999999999996; cutting to 15 significant digits
// first brings back the 31.5 that the user typed and would check on a calculator.
export function roundMoney(amount: number): number {
  return Math.round(Number(amount.toPrecision(15)));
}

export function computeQuoteTotals(quote: Quote): Quote {
  const items = quote.items.map((item) => ({
    ...item,
    lineTotal: roundMoney(item.quantity * item.unitPrice),
  }));
  const subtotal = items.reduce((sum, item) => sum + item.lineTotal, 0);
  // The discount stays as entered even when it exceeds the subtotal; only the net is floored.
  const net = Math.max(0, subtotal - (quote.discount ?? 0));
  const taxAmount = roundMoney((net * (quote.taxRateBasisPoints ?? 500)) / 10_000);
  return { ...quote, items, subtotal, taxAmount, total: net + taxAmount };
}

export function formatMoney(amount: number | null | undefined): string {
  if (typeof amount !== 'number' || !Number.isFinite(amount)) return '—';
  const whole = roundMoney(amount);
  const digits = Math.abs(whole)
    .toString()
    .replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  // A rounded -0.4 is -0, which is not below 0 and so shows no sign.
  return `NT$ ${whole < 0 ? '-' : ''}${digits}`;
}
