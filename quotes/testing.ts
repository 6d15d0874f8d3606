// A quote as the tests of the quotes screens start from: one line of 1,000 × `sequence`, totals
// computed, `fields` laid over before the totals.
import type { CaseAttachment } from '../core/records';
import { newQuoteItem } from './new-quote';
import type { Quote } from './quote';
import { computeQuoteTotals } from './totals';

export const testQuote = (caseId: string, sequence: number, fields: Partial<Quote> = {}): Quote =>
  computeQuoteTotals({
    id: `q${sequence}`,
    number: `${caseId}-Q${sequence}`,
    title: `報價 ${sequence}`,
    status: 'draft',
    items: [newQuoteItem({ id: `line-${sequence}`, name: '安裝費', unitPrice: 1000 * sequence })],
    discount: 0,
    taxRateBasisPoints: 500,
    subtotal: 0,
    taxAmount: 0,
    total: 0,
    validUntil: '2026-09-24',
    paymentTerms: '簽約付 50%，安裝完成付 50%。',
    notes: '',
    signature: null,
    createdAt: '2026-09-10T02:00:00.000Z',
    updatedAt: '2026-09-10T02:00:00.000Z',
    ...fields,
  });

// An attachment the case already had, which storing a signature must keep.
export const earlierAttachment: CaseAttachment = {
  id: 'a-1',
  relativePath: 'attachments/合約.pdf',
  fileName: '合約.pdf',
  mimeType: 'application/pdf',
  size: 10,
  note: '',
  createdAt: '2026-09-11T00:00:00.000Z',
};
