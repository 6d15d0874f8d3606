import { useState } from 'react';
import type { CaseTabProps } from '../casework/editor/tab-props';
import { caseQuotes } from '../core/records';
import { useStore } from '../state/AppProvider';
import { Badge, Button, EmptyState, shortDate } from '../ui';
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
import { PrintView } from './sheet/PrintView';
import { InPersonSigning } from './signing/in-person/InPersonSigning';
import { type OnlineSigning, useOnlineSigning } from './signing/online/useOnlineSigning';
import { formatMoney } from './totals';
import './quotes.css';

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
  onPrint: () => void;
  onSignInPerson: () => void;
  online: OnlineSigning;
};

function QuoteActions({
  quote,
  hasOnlineSigning,
  onEdit,
  onStatus,
  onPrint,
  onSignInPerson,
  online,
}: ActionsProps) {
  const handlers: Partial<Record<QuoteAction, () => void>> = {
    編輯: onEdit,
    '列印／PDF': onPrint,
    當面簽名: onSignInPerson,
    標記已送出: () => onStatus('sent'),
    作廢: () => onStatus('void'),
    ...online.handlersFor(quote),
  };
  return (
    <div className="ui-row-actions">
      {quoteActions(quote, hasOnlineSigning).map((action) => (
        <Button
          key={action}
          variant={action === '作廢' ? 'danger' : action === '編輯' ? 'primary' : 'secondary'}
          disabled={online.isDisabled(quote, action)}
          onClick={handlers[action]}
        >
          {action}
        </Button>
      ))}
    </div>
  );
}

// The tab changes the case only through `patch`: a saved quote or a new status is an unsaved
// change of the case until the user saves it.
export function QuotesTab({
  draft,
  patch,
  template,
  entry,
  repo,
  storeNow,
  customerName,
  customerPhone,
}: CaseTabProps) {
  const { settings, orderLibrary } = useStore();
  // A new quote lives only here until the editor saves it, so cancelling leaves no trace.
  const [editing, setEditing] = useState<Quote | null>(null);
  const [printing, setPrinting] = useState<Quote | null>(null);
  const [signingInPerson, setSigningInPerson] = useState<Quote | null>(null);
  const quotes = caseQuotes(draft);
  const hasOnlineSigning = settings?.signing !== undefined;
  const online = useOnlineSigning({ draft, entry, repo, storeNow, customerName });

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
      onPrint={() => setPrinting(quote)}
      onSignInPerson={() => setSigningInPerson(quote)}
      onStatus={(status) => putInCase(setQuoteStatus(draft, quote, status))}
      online={online}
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
          <div className="ui-table-wrap ui-wide-only quotes__table">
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
                      <td className="quotes__title">{quote.title}</td>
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
          <ul className="ui-cards" aria-label="報價卡片">
            {quotes.map((quote) => {
              const signed = signedText(quote);
              return (
                <li key={quote.id} className="ui-card">
                  <div className="quotes__card-head">
                    <span className="quotes__number">{quote.number}</span>
                    <StatusBadge status={quote.status} />
                  </div>
                  <dl className="ui-card__fields">
                    <div className="ui-card__fields-wide">
                      <dt>標題</dt>
                      <dd>{quote.title || '—'}</dd>
                    </div>
                    <div>
                      <dt>含稅總額</dt>
                      <dd className="quotes__money">{formatMoney(quote.total)}</dd>
                    </div>
                    <div>
                      <dt>有效期限</dt>
                      <dd>{quote.validUntil || '—'}</dd>
                    </div>
                    {signed && (
                      <div>
                        <dt>簽署</dt>
                        <dd>{signed}</dd>
                      </div>
                    )}
                  </dl>
                  {actions(quote)}
                </li>
              );
            })}
          </ul>
        </>
      )}

      {printing && (
        <PrintView
          quote={printing}
          record={draft}
          customerName={customerName}
          customerPhone={customerPhone}
          onClose={() => setPrinting(null)}
        />
      )}

      {signingInPerson && (
        <InPersonSigning
          key={signingInPerson.id}
          quote={signingInPerson}
          draft={draft}
          entry={entry}
          repo={repo}
          storeNow={storeNow}
          onClose={() => setSigningInPerson(null)}
        />
      )}

      {editing && (
        <QuoteEditor
          key={editing.id}
          quote={editing}
          library={orderLibrary}
          windows={draft.windows}
          onClose={() => setEditing(null)}
          onSave={save}
        />
      )}
    </div>
  );
}
