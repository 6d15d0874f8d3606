import { type ReactNode, useId, useState } from 'react';
import {
  type CaseWindow,
  type OrderLibraryItem,
  orderItemTypeLabels,
  type WindowOrderItem,
} from '../../core/records';
import type { IndustryTemplate } from '../../core/templates';
import { AreaButton } from '../../quotes/AreaButton';
import { CataloguePicker } from '../../quotes/CataloguePicker';
import { libraryOfType } from '../../quotes/picker-search';
import {
  Badge,
  Button,
  Dialog,
  DialogCancelButton,
  EmptyState,
  Field,
  ShortDate,
  TextInput,
} from '../../ui';
import {
  chooseLibraryItem,
  type LineMark,
  linkedItemText,
  manualChoice,
  markLine,
  quantityOf,
} from './order-lines';

export type OrderLinesProps = {
  lines: WindowOrderItem[];
  windows: CaseWindow[];
  library: readonly OrderLibraryItem[];
  template: IndustryTemplate;
  narrow: boolean;
  onChange: (line: WindowOrderItem) => void;
  onDelete: (line: WindowOrderItem) => void;
  onAdd: () => void;
  // Offered only while the case has a signed quote.
  onFromQuote?: () => void;
};

type LineProps = {
  line: WindowOrderItem;
  code: string;
  window: CaseWindow | undefined;
  curtain: boolean;
  library: readonly OrderLibraryItem[];
  change: (fields: Partial<WindowOrderItem>) => void;
  replace: (line: WindowOrderItem) => void;
  remove: () => void;
  card: boolean;
};

// A search over the items of the line's type, grouped like the catalogue browser: a plain list
// of the whole library would run to thousands of look-alike entries.
// In the table the column heading names the group; on a card its own visible label does.
function LibraryChoice({ line, library, replace, card }: LineProps) {
  const [picking, setPicking] = useState(false);
  const labelId = useId();
  const linked = Boolean(line.libraryItemId);
  const choose = (item: OrderLibraryItem | null) => {
    replace(chooseLibraryItem(line, item));
    setPicking(false);
  };
  const name = card ? { 'aria-labelledby': labelId } : { 'aria-label': '資料庫品項' };
  return (
    // biome-ignore lint/a11y/useSemanticElements: a fieldset's legend escapes the cell's layout
    <div className="progress-lines__choice" role="group" {...name}>
      {card && (
        <span id={labelId} className="ui-field__text progress-card__choice-label">
          資料庫品項
        </span>
      )}
      <span className="progress-lines__chosen">{linkedItemText(line, library)}</span>
      <Button variant="ghost" className="progress-lines__pick" onClick={() => setPicking(true)}>
        {linked ? '更換品項' : '選擇品項'}
      </Button>
      {picking && (
        <Dialog
          wide
          title={`選擇${orderItemTypeLabels[line.type]}品項`}
          onClose={() => setPicking(false)}
          footer={
            <>
              {linked && <Button onClick={() => choose(null)}>改為{manualChoice}</Button>}
              <DialogCancelButton />
            </>
          }
        >
          <CataloguePicker
            library={libraryOfType(library, line.type)}
            heading={`從下單資料庫選擇${orderItemTypeLabels[line.type]}`}
            searchLabel="搜尋下單品項"
            onPick={choose}
          />
        </Dialog>
      )}
    </div>
  );
}

type TextField =
  'label' | 'supplierNote' | 'supplierName' | 'productCode' | 'colorCode' | 'unit' | 'orderNumber';

// In the table a box is named by its column heading (and aria-label), and a "待補" hint tells
// the stacked boxes of a cell apart while they are empty. A card has no headings, and a hint goes
// once the box is filled, when an order number, a product code and a colour code would look
// alike: there every box has its name above it, as in a form.
const textFields: Record<TextField, { label: string; placeholder?: string; onCard?: string }> = {
  label: { label: '項目', placeholder: '例：F1 板材 6 片' },
  supplierNote: { label: '下單規格', placeholder: '下單規格待補', onCard: '待補' },
  supplierName: { label: '供應商' },
  productCode: { label: '品號', placeholder: '品號待補', onCard: '待補' },
  colorCode: { label: '色號', placeholder: '色號待補', onCard: '待補' },
  unit: { label: '單位', placeholder: '單位', onCard: '例：才、尺、組' },
  orderNumber: { label: '單號' },
};

function LineText({ field, line, change, card }: LineProps & { field: TextField }) {
  const { label, placeholder, onCard } = textFields[field];
  const input = (
    <TextInput
      aria-label={card ? undefined : label}
      value={line[field] ?? ''}
      placeholder={card ? (onCard ?? placeholder) : placeholder}
      onChange={(event) => change({ [field]: event.target.value })}
    />
  );
  return card ? <Field label={label}>{input}</Field> : input;
}

function Quantity({ line, window, library, change, card }: LineProps) {
  const note = library.find((item) => item.id === line.libraryItemId)?.note;
  const input = (
    <TextInput
      type="number"
      inputMode="decimal"
      min={0}
      step="any"
      aria-label={card ? undefined : '數量'}
      placeholder="待補"
      value={line.quantity ?? ''}
      onChange={(event) => change({ quantity: quantityOf(event.target.value) })}
    />
  );
  return (
    <div className="progress-lines__quantity">
      {card ? <Field label="數量">{input}</Field> : input}
      <AreaButton
        window={window}
        unit={line.unit}
        note={note}
        onApply={(quantity) => change({ quantity })}
      />
    </div>
  );
}

const markLabels: Record<LineMark, string> = { ordered: '已下單', received: '已到貨' };

// In the table the column header names the box; on a card its label does.
function Mark({ line, mark, replace, card }: LineProps & { mark: LineMark }) {
  const on = mark === 'ordered' ? line.ordered : line.received;
  const stamp = mark === 'ordered' ? line.orderedAt : line.receivedAt;
  return (
    <label className="ui-check progress-lines__mark">
      <input
        type="checkbox"
        checked={on}
        aria-label={card ? undefined : markLabels[mark]}
        onChange={(event) =>
          replace(markLine(line, mark, event.target.checked, new Date().toISOString()))
        }
      />
      {card && <span>{markLabels[mark]}</span>}
      <ShortDate value={stamp} className="progress-lines__stamp" />
    </label>
  );
}

function What(props: LineProps) {
  const { line, curtain, remove } = props;
  if (curtain) {
    return (
      <span className="progress-lines__what">
        <Badge>{orderItemTypeLabels[line.type]}</Badge> {line.label}
      </span>
    );
  }
  return (
    <div className="progress-lines__what">
      <LineText {...props} field="label" />
      <Button variant="danger" onClick={remove}>
        刪除
      </Button>
    </div>
  );
}

function TableRow(props: LineProps) {
  const { code, curtain } = props;
  return (
    <tr>
      <td className="progress-lines__code">{code}</td>
      <td>
        <What {...props} />
      </td>
      {curtain && (
        <td>
          <div className="progress-lines__stack">
            <LibraryChoice {...props} />
            <LineText {...props} field="supplierNote" />
          </div>
        </td>
      )}
      <td>
        <LineText {...props} field="supplierName" />
      </td>
      {curtain && (
        <td>
          <div className="progress-lines__stack">
            <LineText {...props} field="productCode" />
            <LineText {...props} field="colorCode" />
          </div>
        </td>
      )}
      {curtain && (
        <td>
          <div className="progress-lines__stack">
            <Quantity {...props} />
            <LineText {...props} field="unit" />
          </div>
        </td>
      )}
      <td>
        <LineText {...props} field="orderNumber" />
      </td>
      <td>
        <Mark {...props} mark="ordered" />
      </td>
      <td>
        <Mark {...props} mark="received" />
      </td>
    </tr>
  );
}

// Every value of the table's row, each box under its name.
function Card(props: LineProps) {
  const { line, code, curtain, remove } = props;
  const pair = (children: ReactNode) => <div className="progress-card__pair">{children}</div>;
  return (
    <li className="ui-card progress-card">
      <div className="progress-card__head">
        <span className="progress-lines__code">{code}</span>
        {curtain ? (
          <span className="progress-lines__what">
            <Badge>{orderItemTypeLabels[line.type]}</Badge> {line.label}
          </span>
        ) : (
          <LineText {...props} field="label" />
        )}
      </div>
      {curtain && <LibraryChoice {...props} />}
      {curtain && <LineText {...props} field="supplierNote" />}
      {pair(
        <>
          <LineText {...props} field="supplierName" />
          <LineText {...props} field="orderNumber" />
        </>,
      )}
      {curtain &&
        pair(
          <>
            <LineText {...props} field="productCode" />
            <LineText {...props} field="colorCode" />
          </>,
        )}
      {curtain &&
        pair(
          <>
            <Quantity {...props} />
            <LineText {...props} field="unit" />
          </>,
        )}
      <div className="progress-card__marks">
        <Mark {...props} mark="ordered" />
        <Mark {...props} mark="received" />
        {!curtain && (
          <Button variant="danger" className="progress-card__delete" onClick={remove}>
            刪除
          </Button>
        )}
      </div>
    </li>
  );
}

export function OrderLines({
  lines,
  windows,
  library,
  template,
  narrow,
  onChange,
  onDelete,
  onAdd,
  onFromQuote,
}: OrderLinesProps) {
  // Generic work has no expansion: its lines are added and removed here by hand.
  const curtain = template.expandOrderItems !== null;
  const byId = new Map(windows.map((window) => [window.id, window]));
  const propsOf = (line: WindowOrderItem): LineProps & { key: string } => ({
    key: line.id,
    line,
    code: byId.get(line.windowId)?.code ?? '?',
    window: byId.get(line.windowId),
    curtain,
    library,
    change: (fields) => onChange({ ...line, ...fields }),
    replace: onChange,
    remove: () => onDelete(line),
    card: narrow,
  });

  let body: ReactNode;
  if (lines.length === 0) {
    body = (
      <EmptyState>
        {curtain
          ? `登錄${template.itemLabel}並選擇窗簾類型後，會自動展開要下單的項目。`
          : '按「新增下單項目」登錄要叫料或下單的東西。'}
      </EmptyState>
    );
  } else if (narrow) {
    body = (
      <ul className="progress-cards" aria-label="下單項目">
        {lines.map((line) => {
          const { key, ...props } = propsOf(line);
          return <Card key={key} {...props} />;
        })}
      </ul>
    );
  } else {
    body = (
      <div className="ui-table-wrap">
        <table className="ui-table progress-lines" aria-label="下單項目">
          <thead>
            <tr>
              <th>{template.itemLabel}</th>
              <th>項目</th>
              {curtain && <th>資料庫品項／規格</th>}
              <th>供應商</th>
              {curtain && <th>品號／色號</th>}
              {curtain && <th>數量／單位</th>}
              <th>單號</th>
              <th>已下單</th>
              <th>已到貨</th>
            </tr>
          </thead>
          <tbody>
            {lines.map((line) => {
              const { key, ...props } = propsOf(line);
              return <TableRow key={key} {...props} />;
            })}
          </tbody>
        </table>
      </div>
    );
  }

  return (
    <section className="progress-lines__section">
      <div className="ui-toolbar">
        <h3 className="progress__heading">下單項目</h3>
        {(!curtain || onFromQuote) && (
          <div className="ui-toolbar__end">
            {onFromQuote && <Button onClick={onFromQuote}>從報價帶入下單項目</Button>}
            {!curtain && <Button onClick={onAdd}>＋ 新增下單項目</Button>}
          </div>
        )}
      </div>
      {body}
    </section>
  );
}
