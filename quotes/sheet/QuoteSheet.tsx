import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { CaseRecord, QuoteDefaults } from '../../core/records';
import { shortDate } from '../../ui';
import type { Quote } from '../quote';
import { formatMoney } from '../totals';
import { mmToPx, paginateSheet, type SheetHeights, type SheetPage } from './sheet-pages';
import {
  companyContactLine,
  defaultNotes,
  signatureMethodLabel,
  signedAtText,
  textOrDash,
  totalsRows,
} from './sheet-text';
import './quote-sheet.css';

export type QuoteSheetProps = {
  quote: Quote;
  record: Pick<CaseRecord, 'id' | 'address' | 'assignedTo'>;
  customerName: string;
  customerPhone: string;
  companyName: string;
  // The effective defaults: the stored ones, or the built-in ones when the settings have none.
  defaults: QuoteDefaults;
  logoUrl: string | null;
  // Null while the picture loads or when it could not be found; the space stays.
  signatureUrl: string | null;
};

// The room inside one page's 16 mm margins, less a little for a printer that keeps a narrow
// edge of its own and so lays the sheet out slightly narrower than it shows on screen.
const pageRoom = mmToPx(297 - 32 - 8);

function measure(sheet: HTMLElement): SheetHeights {
  const height = (element: Element | null) => element?.getBoundingClientRect().height ?? 0;
  return {
    page: pageRoom,
    lead: height(sheet.querySelector('[data-sheet-lead]')),
    head: height(sheet.querySelector('thead')),
    rows: [...sheet.querySelectorAll('[data-sheet-row]')].map(height),
    tail: [...sheet.querySelectorAll('[data-sheet-tail]')].map(height),
  };
}

// The quote as it prints: one A4 page, or as many as its lines need, each shown as its own sheet
// of paper. It shows only what it is given; where the pages break follows from the layout.
export function QuoteSheet(props: QuoteSheetProps) {
  const { quote } = props;
  const sheetRef = useRef<HTMLElement>(null);
  const [pages, setPages] = useState<SheetPage[] | null>(null);

  // Column widths are fixed, so a line is as tall on any page as where it was measured, and a
  // second pass finds the same pages.
  const paginate = () => {
    const sheet = sheetRef.current;
    if (!sheet) return;
    const next = paginateSheet(measure(sheet));
    setPages((before) => (JSON.stringify(before) === JSON.stringify(next) ? before : next));
  };
  useLayoutEffect(paginate);
  // Text laid out before the fonts arrived is measured again once they have.
  // biome-ignore lint/correctness/useExhaustiveDependencies: once, when the fonts are in
  useEffect(() => {
    let isCurrent = true;
    document.fonts?.ready.then(() => {
      if (isCurrent) paginate();
    });
    return () => {
      isCurrent = false;
    };
  }, []);

  const shown = pages ?? [{ rows: quote.items.map((_, i) => i), tail: [0, 1, 2] }];
  const tail = [
    <Totals key="totals" quote={quote} />,
    <Terms key="terms" {...props} />,
    <Footer key="footer" {...props} />,
  ];
  return (
    <article ref={sheetRef} className="quote-sheet" aria-label={`報價單 ${quote.number}`}>
      {shown.map((page, n) => (
        // biome-ignore lint/suspicious/noArrayIndexKey: a page is its place in the sheet
        <section key={n} className="quote-sheet__page">
          {n === 0 && <Lead {...props} />}
          {page.rows.length > 0 && <Lines quote={quote} rows={page.rows} />}
          {page.tail.map((i) => tail[i])}
        </section>
      ))}
    </article>
  );
}

function Lead({
  quote,
  record,
  customerName,
  customerPhone,
  companyName,
  defaults,
  logoUrl,
}: QuoteSheetProps) {
  const contact = companyContactLine(defaults);
  return (
    <div data-sheet-lead>
      <header className="quote-sheet__header">
        <div className="quote-sheet__company">
          {logoUrl && <img className="quote-sheet__logo" src={logoUrl} alt="logo" />}
          <div className="quote-sheet__company-name">{companyName}</div>
          {contact && <div className="quote-sheet__small">{contact}</div>}
          {defaults.address.trim() && (
            <div className="quote-sheet__small">{defaults.address.trim()}</div>
          )}
        </div>
        <div className="quote-sheet__heading">
          <div className="quote-sheet__title">報價單</div>
          <div className="quote-sheet__mono">{quote.number}</div>
          <div className="quote-sheet__small">
            日期 {shortDate(quote.createdAt)}｜有效至 {quote.validUntil || '—'}
          </div>
        </div>
      </header>

      <section className="quote-sheet__parties">
        <div>
          <div className="quote-sheet__label">客戶</div>
          <div className="quote-sheet__strong">{customerName}</div>
          <div>{customerPhone}</div>
        </div>
        <div>
          <div className="quote-sheet__label">案件</div>
          <div className="quote-sheet__strong">{quote.title}</div>
          <div className="quote-sheet__mono">{record.id}</div>
        </div>
        <div>
          <div className="quote-sheet__label">施工地址</div>
          <div>{record.address.trim() || '—'}</div>
        </div>
      </section>
    </div>
  );
}

function Lines({ quote, rows }: { quote: Quote; rows: number[] }) {
  return (
    <table className="quote-sheet__lines">
      <colgroup>
        <col className="quote-sheet__col-no" />
        <col className="quote-sheet__col-name" />
        <col className="quote-sheet__col-spec" />
        <col className="quote-sheet__col-qty" />
        <col className="quote-sheet__col-unit" />
        <col className="quote-sheet__col-money" />
        <col className="quote-sheet__col-money" />
      </colgroup>
      <thead>
        <tr>
          <th>#</th>
          <th>品項</th>
          <th>規格</th>
          <th className="quote-sheet__num">數量</th>
          <th>單位</th>
          <th className="quote-sheet__num">單價</th>
          <th className="quote-sheet__num">小計</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((i) => {
          const item = quote.items[i];
          if (!item) return null;
          return (
            <tr key={item.id} data-sheet-row>
              <td>{i + 1}</td>
              <td className="quote-sheet__strong">{item.name}</td>
              <td>{item.spec}</td>
              <td className="quote-sheet__num">{String(item.quantity)}</td>
              <td>{item.unit}</td>
              <td className="quote-sheet__num">{formatMoney(item.unitPrice)}</td>
              <td className="quote-sheet__num quote-sheet__strong">
                {formatMoney(item.lineTotal)}
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

function Totals({ quote }: { quote: Quote }) {
  return (
    <div data-sheet-tail className="quote-sheet__tail">
      <dl className="quote-sheet__totals">
        {totalsRows(quote).map((row) => (
          <div
            key={row.label}
            className={
              row.isTotal ? 'quote-sheet__total quote-sheet__total--grand' : 'quote-sheet__total'
            }
          >
            <dt>{row.label}</dt>
            <dd>{row.amount}</dd>
          </div>
        ))}
      </dl>
    </div>
  );
}

function Terms({ quote, defaults }: QuoteSheetProps) {
  return (
    <div data-sheet-tail className="quote-sheet__tail">
      <section className="quote-sheet__terms">
        <div>
          <div className="quote-sheet__strong">付款條件</div>
          <div className="quote-sheet__text">{textOrDash(quote.paymentTerms)}</div>
          {defaults.bankInfo.trim() && (
            <div className="quote-sheet__text quote-sheet__bank">{defaults.bankInfo}</div>
          )}
        </div>
        <div>
          <div className="quote-sheet__strong">備註</div>
          <div className="quote-sheet__text">{quote.notes.trim() ? quote.notes : defaultNotes}</div>
        </div>
      </section>
    </div>
  );
}

function Footer({ quote, record, companyName, signatureUrl }: QuoteSheetProps) {
  const { signature } = quote;
  return (
    <div data-sheet-tail className="quote-sheet__tail">
      <footer className="quote-sheet__footer">
        <div>
          <div className="quote-sheet__label">客戶確認</div>
          {signature ? (
            <>
              <div className="quote-sheet__sign-space">
                {signatureUrl && (
                  <img className="quote-sheet__signature" src={signatureUrl} alt="客戶簽名" />
                )}
              </div>
              <div className="quote-sheet__rule">
                {signature.signerName}
                {'\u3000'}
                {signedAtText(signature.signedAt)}
              </div>
              <div className="quote-sheet__tiny">{signatureMethodLabel(signature.method)}</div>
            </>
          ) : (
            <>
              <div className="quote-sheet__sign-space" />
              <div className="quote-sheet__rule">簽名／日期</div>
            </>
          )}
        </div>
        <div>
          <div className="quote-sheet__label">{companyName}</div>
          <div className="quote-sheet__sign-space" />
          <div className="quote-sheet__rule">
            {record.assignedTo.trim() ? `負責人 ${record.assignedTo.trim()}` : '負責人'}
          </div>
        </div>
      </footer>
    </div>
  );
}
