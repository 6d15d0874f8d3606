// Quote records as they are kept in the `quotes` list of case.json.
import type { QuoteDefaults, QuoteStatus, Settings } from '../core/records';

export type {
  Quote,
  QuoteItem,
  QuoteSignature,
  QuoteStatus,
  SignatureMethod,
  SignRequest,
  SignRequestStatus,
} from '../core/records';

export const quoteStatuses: readonly QuoteStatus[] = ['draft', 'sent', 'accepted', 'void'];

export const quoteStatusLabels: Record<QuoteStatus, string> = {
  draft: '草稿',
  sent: '已送出',
  accepted: '已簽認',
  void: '作廢',
};

export type QuoteStatusTone = 'gray' | 'blue' | 'green' | 'red';

export const quoteStatusTones: Record<QuoteStatus, QuoteStatusTone> = {
  draft: 'gray',
  sent: 'blue',
  accepted: 'green',
  void: 'red',
};

export const builtInQuoteDefaults: QuoteDefaults = {
  phone: '',
  address: '',
  taxId: '',
  bankInfo: '',
  paymentTerms: '簽約付 50%，安裝完成付 50%。',
  taxRateBasisPoints: 500,
  validDays: 14,
};

// Older or hand-edited settings may hold a partial record; the built-in values fill the gaps.
export function quoteDefaultsOf(settings: Pick<Settings, 'quoteDefaults'> | null): QuoteDefaults {
  return { ...builtInQuoteDefaults, ...settings?.quoteDefaults };
}

export const consentTerms: readonly string[] = [
  '我已詳閱本報價單的品項、規格、數量與金額',
  '我同意本報價單所載之付款條件',
  '我瞭解尺寸、材質與施作內容以最終確認為準',
];
