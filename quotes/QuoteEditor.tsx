import {
  type ComponentPropsWithRef,
  memo,
  useCallback,
  useEffect,
  useId,
  useRef,
  useState,
} from 'react';
import { sameValue } from '../core/kept-edits';
import type { CaseWindow } from '../core/records';
import { placesOf } from '../core/reinsert';
import { useUndoOffers } from '../state/use-undo-offers';
import { Button, Dialog, DialogCancelButton, Field, Select, TextArea, TextInput } from '../ui';
import { AreaButton } from './AreaButton';
import { CataloguePicker } from './CataloguePicker';
import type { OrderLibraryItem } from './order-library';
import { pickerCandidates } from './picker-search';
import type { Quote, QuoteItem } from './quote';
import {
  amountFromText,
  amountText,
  appendLine,
  canSaveQuote,
  editLine,
  editQuote,
  inactiveItemRefusal,
  incompleteQuoteReason,
  lineGaps,
  placeLibraryItem,
  priceEntry,
  pricePlaceholder,
  priceText,
  removeLine,
  restoreLines,
} from './quote-lines';
import { formatMoney } from './totals';
import './quotes.css';

export type QuoteEditorProps = {
  quote: Quote;
  library: readonly OrderLibraryItem[];
  // The case's windows, whose sizes suggest the area of lines priced per 才.
  windows?: readonly CaseWindow[];
  onSave: (quote: Quote) => void;
  onClose: () => void;
};

// Which line the picker is choosing for; null for a new line.
type Picking = { lineId: string | null };

const taxChoices: readonly { value: number; label: string }[] = [
  { value: 500, label: '5%（含稅）' },
  { value: 0, label: '不另計稅' },
];

type AmountInputProps = Omit<ComponentPropsWithRef<'input'>, 'value' | 'onChange'> & {
  // What the field shows when the user is not typing in it.
  shown: string;
  onEntry: (text: string) => void;
};

// While focused the field keeps what the user typed ("0", "1."), which the stored number would
// otherwise wipe out mid-entry; once left it shows the stored value again.
function AmountInput({ shown, onEntry, onFocus, onBlur, ...rest }: AmountInputProps) {
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <TextInput
      {...rest}
      type="number"
      min={0}
      value={typed ?? shown}
      onFocus={(event) => {
        event.currentTarget.select();
        onFocus?.(event);
      }}
      onBlur={(event) => {
        setTyped(null);
        onBlur?.(event);
      }}
      onChange={(event) => {
        setTyped(event.target.value);
        onEntry(event.target.value);
      }}
    />
  );
}

type LineProps = {
  item: QuoteItem;
  window: CaseWindow | undefined;
  // The reason beside the save button, which describes every field still to be filled in.
  reasonId: string;
  onChange: (lineId: string, fields: Partial<QuoteItem>) => void;
  onPick: (lineId: string) => void;
  onRemove: (lineId: string) => void;
};

// Totals hand every line back as a new object; a line whose fields are all the same is not
// drawn again, so an edit in a long quote redraws one line and the sums.
function isSameLine(before: LineProps, after: LineProps): boolean {
  if (
    before.onChange !== after.onChange ||
    before.onPick !== after.onPick ||
    before.onRemove !== after.onRemove ||
    before.window !== after.window ||
    before.reasonId !== after.reasonId
  ) {
    return false;
  }
  const a = before.item as Record<string, unknown>;
  const b = after.item as Record<string, unknown>;
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((key) => a[key] === b[key]);
}

const QuoteLine = memo(function QuoteLine({
  item,
  window,
  reasonId,
  onChange: onLineChange,
  onPick,
  onRemove,
}: LineProps) {
  const onChange = (fields: Partial<QuoteItem>) => onLineChange(item.id, fields);
  // A field still to be filled in is marked, and described by the reason beside the save button.
  const gaps = lineGaps(item);
  const missing = (gap: boolean) =>
    gap ? { 'aria-invalid': true, 'aria-describedby': reasonId } : {};
  return (
    <li className="quote-line">
      <div className="quote-line__cell quote-line__name">
        <span className="quote-line__label" aria-hidden="true">
          品項
        </span>
        <TextInput
          aria-label={`品項名稱 ${item.id}`}
          value={item.name}
          onChange={(event) => onChange({ name: event.target.value })}
        />
        <Button variant="ghost" className="quote-line__pick" onClick={() => onPick(item.id)}>
          選擇窗材
        </Button>
        {item.librarySourceNote && (
          <details className="quote-line__source">
            <summary>牌價來源與條件</summary>
            <p className="quote-line__note">{item.librarySourceNote}</p>
          </details>
        )}
      </div>
      <div className="quote-line__cell quote-line__spec">
        <span className="quote-line__label" aria-hidden="true">
          規格
        </span>
        <TextInput
          aria-label={`品項規格 ${item.id}`}
          value={item.spec}
          onChange={(event) => onChange({ spec: event.target.value })}
        />
      </div>
      <div className="quote-line__cell quote-line__unit">
        <span className="quote-line__label" aria-hidden="true">
          單位
        </span>
        <TextInput
          aria-label={`品項單位 ${item.id}`}
          {...missing(gaps.unit)}
          value={item.unit}
          onChange={(event) => onChange({ unit: event.target.value })}
        />
      </div>
      <div className="quote-line__cell quote-line__quantity">
        <span className="quote-line__label" aria-hidden="true">
          數量
        </span>
        <AmountInput
          aria-label={`品項數量 ${item.id}`}
          {...missing(gaps.quantity)}
          inputMode="decimal"
          step={0.1}
          placeholder="0"
          shown={amountText(item.quantity)}
          onEntry={(text) => onChange({ quantity: amountFromText(text) })}
        />
        <AreaButton
          window={window}
          unit={item.unit}
          note={item.librarySourceNote}
          onApply={(quantity) => onChange({ quantity })}
        />
      </div>
      <div className="quote-line__cell quote-line__price">
        <span className="quote-line__label" aria-hidden="true">
          單價
        </span>
        <AmountInput
          aria-label={`品項單價 ${item.id}`}
          {...missing(gaps.price)}
          inputMode="decimal"
          placeholder={pricePlaceholder(item)}
          shown={priceText(item)}
          onEntry={(text) => onChange(priceEntry(text))}
        />
      </div>
      <div className="quote-line__cell quote-line__total">
        <span className="quote-line__label" aria-hidden="true">
          小計
        </span>
        <span className="quote-line__money">{formatMoney(item.lineTotal)}</span>
      </div>
      <div className="quote-line__cell quote-line__remove">
        <Button variant="ghost" aria-label="刪除此品項" onClick={() => onRemove(item.id)}>
          ✕<span className="quote-line__remove-text">刪除</span>
        </Button>
      </div>
    </li>
  );
}, isSameLine);

// Works on its own copy of the quote: nothing reaches the case until "儲存報價".
export function QuoteEditor({ quote, library, windows = [], onSave, onClose }: QuoteEditorProps) {
  // What the editor opened with, so that closing asks only when something would be lost.
  const [opened] = useState(quote);
  const [working, setWorking] = useState(quote);
  const offerUndo = useUndoOffers();
  const [picking, setPicking] = useState<Picking | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  const discountId = useId();
  const taxId = useId();
  const reasonId = useId();
  const pickingFor = picking?.lineId ?? null;

  // Sorting a few thousand items by Chinese collation takes a noticeable moment; do it while the
  // user is still reading the lines, so that the picker opens at once.
  useEffect(() => {
    const prepare = () => void pickerCandidates(library);
    if (typeof window.requestIdleCallback === 'function') {
      const handle = window.requestIdleCallback(prepare, { timeout: 1000 });
      return () => window.cancelIdleCallback(handle);
    }
    const timer = setTimeout(prepare, 50);
    return () => clearTimeout(timer);
  }, [library]);

  // Stable handlers, so that unchanged lines and an open picker are not drawn again.
  const changeLine = useCallback(
    (lineId: string, fields: Partial<QuoteItem>) =>
      setWorking((before) => editLine(before, lineId, fields)),
    [],
  );
  // At once, with 復原 in the notice: the lines are only this dialog's copy until it is saved.
  const latest = useRef(working);
  latest.current = working;
  const removeOne = useCallback(
    (lineId: string) => {
      const places = placesOf(latest.current.items, (item) => item.id === lineId);
      const name = places[0]?.value.name;
      setWorking((before) => removeLine(before, lineId));
      offerUndo(`已刪除品項${name ? `「${name}」` : ''}`, () =>
        setWorking((before) => restoreLines(before, places)),
      );
    },
    [offerUndo],
  );
  const openPicker = useCallback((lineId: string | null) => {
    setRefusal(null);
    setPicking({ lineId });
  }, []);
  const pick = useCallback(
    (item: OrderLibraryItem) => {
      // The picker offers active items only; this keeps a stale one from slipping through.
      if (!item.active) {
        setRefusal(inactiveItemRefusal);
        return;
      }
      setWorking((before) => placeLibraryItem(before, pickingFor, item));
      setRefusal(null);
      setPicking(null);
    },
    [pickingFor],
  );

  // Only a draft is ever written here; a sent or signed quote stays as the customer saw it.
  if (quote.status !== 'draft') return null;

  const isSavable = canSaveQuote(working);
  const changed = !sameValue(working, opened);
  const edit = (fields: Partial<Quote>) => setWorking((before) => editQuote(before, fields));
  const hasOtherRate = !taxChoices.some((choice) => choice.value === working.taxRateBasisPoints);

  return (
    <Dialog
      wide
      title={`${quote.number} 編輯報價`}
      onClose={onClose}
      changed={changed}
      // A quote is stored on its own and may still be incomplete; the case waits for it.
      edits={{ hint: '請先在對話框中按「儲存報價」' }}
      footer={
        <>
          {/* Beside the button it holds back, where it stays in view however long the quote. */}
          {!isSavable && (
            <p id={reasonId} className="ui-refusal" role="alert">
              {incompleteQuoteReason}
            </p>
          )}
          <DialogCancelButton />
          <Button
            variant="primary"
            disabled={!isSavable}
            aria-describedby={isSavable ? undefined : reasonId}
            onClick={() => onSave(working)}
          >
            儲存報價
          </Button>
        </>
      }
    >
      <div className="quote-editor">
        <div className="ui-form-grid">
          <Field label="標題">
            <TextInput
              value={working.title}
              onChange={(event) => edit({ title: event.target.value })}
            />
          </Field>
          <Field label="有效期限">
            <TextInput
              type="date"
              value={working.validUntil ?? ''}
              onChange={(event) => edit({ validUntil: event.target.value || null })}
            />
          </Field>
        </div>

        <div>
          <Button onClick={() => openPicker(null)}>＋ 從窗材資料庫選擇</Button>
        </div>

        {picking && (
          <div className="quote-editor__picker">
            {refusal && (
              <p className="quote-editor__alert" role="alert">
                {refusal}
              </p>
            )}
            <CataloguePicker library={library} onPick={pick} />
            <div>
              <Button variant="ghost" onClick={() => setPicking(null)}>
                取消選材
              </Button>
            </div>
          </div>
        )}

        <div className="quote-lines">
          <div className="quote-lines__head" aria-hidden="true">
            <span>品項</span>
            <span>規格</span>
            <span>單位</span>
            <span>數量</span>
            <span>單價</span>
            <span>小計</span>
            <span />
          </div>
          <ul className="quote-lines__list" aria-label="報價品項">
            {working.items.map((item) => (
              <QuoteLine
                key={item.id}
                item={item}
                window={windows.find((each) => each.id === item.windowId)}
                reasonId={reasonId}
                onChange={changeLine}
                onPick={openPicker}
                onRemove={removeOne}
              />
            ))}
          </ul>
        </div>
        <div>
          <Button onClick={() => setWorking((before) => appendLine(before))}>
            ＋ 新增一行（安裝費、運費…）
          </Button>
        </div>

        <div className="ui-form-grid">
          <Field label="付款條件">
            <TextArea
              rows={3}
              value={working.paymentTerms}
              onChange={(event) => edit({ paymentTerms: event.target.value })}
            />
          </Field>
          <Field label="備註">
            <TextArea
              rows={3}
              value={working.notes}
              onChange={(event) => edit({ notes: event.target.value })}
            />
          </Field>
        </div>

        <dl className="quote-totals" aria-label="金額">
          <div className="quote-totals__row">
            <dt>未稅小計</dt>
            <dd>{formatMoney(working.subtotal)}</dd>
          </div>
          <div className="quote-totals__row">
            <dt>
              <label htmlFor={discountId}>折扣</label>
            </dt>
            <dd>
              <AmountInput
                id={discountId}
                inputMode="decimal"
                placeholder="0"
                className="quote-totals__input"
                shown={amountText(working.discount)}
                onEntry={(text) => edit({ discount: amountFromText(text) })}
              />
            </dd>
          </div>
          <div className="quote-totals__row">
            <dt>
              <label htmlFor={taxId}>稅率</label>
            </dt>
            <dd>
              <Select
                id={taxId}
                className="quote-totals__input"
                value={working.taxRateBasisPoints}
                onChange={(event) => edit({ taxRateBasisPoints: Number(event.target.value) })}
              >
                {taxChoices.map((choice) => (
                  <option key={choice.value} value={choice.value}>
                    {choice.label}
                  </option>
                ))}
                {hasOtherRate && (
                  <option value={working.taxRateBasisPoints}>
                    {working.taxRateBasisPoints / 100}%
                  </option>
                )}
              </Select>
            </dd>
          </div>
          <div className="quote-totals__row">
            <dt>稅額</dt>
            <dd>{formatMoney(working.taxAmount)}</dd>
          </div>
          <div className="quote-totals__row quote-totals__row--total">
            <dt>總額</dt>
            <dd>{formatMoney(working.total)}</dd>
          </div>
        </dl>
      </div>
    </Dialog>
  );
}
