// Which actions a quote offers in the quotes tab, in the order they are shown. Only a draft can
// be edited, and a signed quote offers nothing but printing, so what was signed stays as stored.
import type { Quote } from './quote';

export type QuoteAction =
  | '編輯'
  | '列印／PDF'
  | '標記已送出'
  | '當面簽名'
  | '產生 LINE 簽署連結'
  | '檢查簽署狀態'
  | '複製連結'
  | '撤銷連結'
  | '作廢';

export function quoteActions(
  quote: Pick<Quote, 'status' | 'signRequest'>,
  hasOnlineSigning: boolean,
): QuoteAction[] {
  const { status } = quote;
  const isOpen = status === 'draft' || status === 'sent';
  const isLinkPending = quote.signRequest?.status === 'pending';
  const actions: QuoteAction[] = [];
  if (status === 'draft') actions.push('編輯');
  actions.push('列印／PDF');
  if (status === 'draft') actions.push('標記已送出');
  if (isOpen) actions.push('當面簽名');
  if (isOpen && hasOnlineSigning && !isLinkPending) actions.push('產生 LINE 簽署連結');
  // A voided quote may still be signed through a link sent before; the link stays manageable.
  if (status !== 'accepted' && isLinkPending) actions.push('檢查簽署狀態', '複製連結', '撤銷連結');
  if (status !== 'accepted' && status !== 'void') actions.push('作廢');
  return actions;
}
