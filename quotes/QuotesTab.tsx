import { useState } from 'react';
import { useStore } from '../app/state/AppProvider';
import { Badge, Button, EmptyState, shortDate } from '../app/ui';
import type { CaseTabProps } from '../casework/editor/tab-props';
import { caseQuotes } from '../core/records';
import { setQuoteStatus, upsertQuote } from './case-quotes';
import { newQuote } from './new-quote';
import { QuoteEditor } from './QuoteEditor';
import {
  type Quote,
  type QuoteStatus,
  quoteDefaultsOf,
  quoteStatusLabels,
  quoteStatusTones,
} from './quote';
import { type QuoteAction, quoteActions } from './quote-actions';
import { formatMoney } from './totals';
import './quotes.css';

// Printing and signing open screens that are not in this build yet; they show, but do nothing.
const comingLater = new Set<QuoteAction>([
  '列印／PDF',
  '當面簽名',
  '產生 LINE 簽署連結',
  '檢查簽署狀態',
  '複製連結',
  '撤銷連結',
]);

function signedText(quote: Quote): string | null {
  const { signature } = quote;
  return signature ? `${signature.signerName}・${shortDate(signature.signedAt)}` : null;
}

function StatusBadge({ status }: { status: QuoteStatus }) {
  return <Badge tone={quoteStatusTones[status]}>{quoteStatusLabels[status]}</Badge>;
}

type ActionsProps = {
  quote: Quote;
  hasOnlineSigning: boolean;
  onEdit: () => void;
  onStatus: (status: QuoteStatus) => void;
};

function QuoteActions({ quote, hasOnlineSigning, onEdit, onStatus }: ActionsProps) {
  const handlers: Partial<Record<QuoteAction, () => void>> = {
    編輯: onEdit,
    標記已送出: () => onStatus('sent'),
    作廢: () => onStatus('void'),
  };
  return (
    <div className="quotes__actions">
      {quoteActions(quote, hasOnlineSigning).map((action) => {
        const later = comingLater.has(action);
        return (
          <Button
            key={action}
            variant={action === '作廢' ? 'danger' : action === '編輯' ? 'primary' : 'secondary'}
            disabled={later}
            title={later ? '即將推出' : undefined}
            onClick={handlers[action]}
          >
            {action}
          </Button>
        );
      })}
    </div>
  );
}

// The tab changes the case only through `patch`: a saved quote or a new status is an unsaved
// change of the case until the user saves it.
export function QuotesTab({ draft, patch, template }: CaseTabProps) {
  const { settings, orderLibrary } = useStore();
  // A new quote lives only here until the editor saves it, so cancelling leaves no trace.
  const [editing, setEditing] = useState<Quote | null>(null);
  const quotes = caseQuotes(draft);
  const hasOnlineSigning = settings?.signing !== undefined;

  const putInCase = (changed: Pick<typeof draft, 'quotes' | 'quotedAmount'>) =>
    patch({ quotes: changed.quotes, quotedAmount: changed.quotedAmount });
  const startNew = () =>
    setEditing(newQuote(draft, quoteDefaultsOf(settings), template.curtainFields));
  const edit = (quote: Quote) => {
    if (quote.status === 'draft') setEditing(quote);
  };
  const save = (quote: Quote) => {
    putInCase(upsertQuote(draft, quote));
    setEditing(null);
  };
  const actions = (quote: Quote) => (
    <QuoteActions
      quote={quote}
      hasOnlineSigning={hasOnlineSigning}
      onEdit={() => edit(quote)}
      onStatus={(status) => putInCase(setQuoteStatus(draft, quote, status))}
    />
  );

  return (
    <div className="quotes">
      <div className="ui-toolbar">
        <span className="quotes__count">{quotes.length} 份報價</span>
        <div className="ui-toolbar__end">
          <Button variant="primary" onClick={startNew}>
            ＋ 新增報價（從{template.itemLabel}預填）
          </Button>
        </div>
      </div>

      {quotes.length === 0 ? (
        <EmptyState>尚無報價。新增後可編輯品項、列印 PDF、當面簽名。</EmptyState>
      ) : (
        <>
          <div className="ui-table-wrap quotes__table">
            <table className="ui-table" aria-label="報價表">
              <thead>
                <tr>
                  <th>報價單號</th>
                  <th>標題</th>
                  <th className="ui-table__num">含稅總額</th>
                  <th>狀態</th>
                  <th>有效期限</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {quotes.map((quote) => {
                  const signed = signedText(quote);
                  return (
                    <tr key={quote.id}>
                      <td className="quotes__number">{quote.number}</td>
                      <td>{quote.title}</td>
                      <td className="ui-table__num">{formatMoney(quote.total)}</td>
                      <td className="quotes__status">
                        <StatusBadge status={quote.status} />
                        {signed && <span className="quotes__signed">{signed}</span>}
                      </td>
                      <td className="quotes__nowrap">{quote.validUntil || '—'}</td>
                      <td>{actions(quote)}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
          <ul className="quotes__cards" aria-label="報價卡片">
            {quotes.map((quote) => {
              const signed = signedText(quote);
              return (
                <li key={quote.id} className="quotes__card">
                  <div className="quotes__card-head">
                    <span className="quotes__number">{quote.number}</span>
                    <StatusBadge status={quote.status} />
                  </div>
                  <div className="quotes__card-title">
                    <span>{quote.title}</span>
                    <span className="quotes__money">{formatMoney(quote.total)}</span>
                  </div>
                  <div className="quotes__card-detail">
                    有效期限 {quote.validUntil || '—'}
                    {signed && `｜${signed} 簽署`}
                  </div>
                  {actions(quote)}
                </li>
              );
            })}
          </ul>
        </>
      )}

      {editing && (
        <QuoteEditor
          key={editing.id}
          quote={editing}
          library={orderLibrary}
          onClose={() => setEditing(null)}
          onSave={save}
        />
      )}
    </div>
  );
}
