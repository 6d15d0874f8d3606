import { type ChangeEvent, useMemo, useState } from 'react';
import {
  nowStamp,
  type OrderItemType,
  orderItemTypeLabels,
  orderItemTypes,
} from '../../core/records';
import { useStore } from '../../state/AppProvider';
import { Button, Dialog, DialogCancelButton, Field, Select } from '../../ui';
import { isOrderItemType } from './library-rules';
import {
  type ColumnMapping,
  cellText,
  findHeader,
  type PriceField,
  planImport,
  priceFieldLabels,
  priceFields,
  rowsUnder,
  type SheetRows,
} from './price-list';
import { PriceListError, readPriceList } from './read-price-list';

export const noHeader =
  '找不到標題列：請確認價目表前幾列有「品號」或「型號」等欄名（也可用 product code、item no）';

const previewSize = 5;
// A long list of refusals is cut; the count above it still says how many.
const refusalsShown = 100;

export type LoadedPriceList = {
  fileName: string;
  rows: SheetRows;
  headerIndex: number;
  guessed: ColumnMapping;
};

const sameMapping = (a: ColumnMapping, b: ColumnMapping) =>
  priceFields.every((field) => a[field] === b[field]);

export function PriceListImportDialog({
  list,
  onClose,
}: {
  list: LoadedPriceList;
  onClose: () => void;
}) {
  const { orderLibrary, importLibraryItems, notify } = useStore();
  const [mapping, setMapping] = useState(list.guessed);
  const [type, setType] = useState<OrderItemType>('fabric');
  const [importing, setImporting] = useState(false);
  const header = list.rows[list.headerIndex] ?? [];
  const columns = header.map((cell, i) => cellText(cell) || `第 ${i + 1} 欄`);

  const read = useMemo(() => rowsUnder(list.rows, list.headerIndex, mapping), [list, mapping]);
  const plan = useMemo(
    () => planImport(read, orderLibrary, type, nowStamp()),
    [read, orderLibrary, type],
  );
  const preview = useMemo(
    () =>
      list.rows
        .slice(list.headerIndex + 1)
        .filter((row) => row.some((cell) => cellText(cell) !== ''))
        .slice(0, previewSize),
    [list],
  );
  const changed = !sameMapping(mapping, list.guessed) || type !== 'fabric';

  const choose = (field: PriceField) => (event: ChangeEvent<HTMLSelectElement>) => {
    const { value } = event.target;
    setMapping((current) => ({ ...current, [field]: value === '' ? null : Number(value) }));
  };

  const start = async () => {
    setImporting(true);
    try {
      await importLibraryItems(plan.items);
    } catch {
      // The application state has told what went wrong; nothing was written.
      setImporting(false);
      return;
    }
    notify(`已匯入價目表：新增 ${plan.added}、更新 ${plan.updated}`);
    onClose();
  };

  return (
    <Dialog
      title={`匯入價目表：${list.fileName}`}
      wide
      onClose={onClose}
      changed={changed}
      footer={
        <>
          <DialogCancelButton disabled={importing} />
          <Button
            variant="primary"
            disabled={importing || plan.items.length === 0}
            onClick={() => void start()}
          >
            {importing ? '匯入中…' : '匯入'}
          </Button>
        </>
      }
    >
      <div className="ui-form-grid price-import__mapping">
        {priceFields.map((field) => (
          <Field key={field} label={priceFieldLabels[field]}>
            <Select value={mapping[field] ?? ''} onChange={choose(field)}>
              <option value="">（不使用）</option>
              {columns.map((name, i) => (
                // biome-ignore lint/suspicious/noArrayIndexKey: a column is its position
                <option key={i} value={i}>
                  {name}
                </option>
              ))}
            </Select>
          </Field>
        ))}
        <Field label="新品項類別">
          <Select
            value={type}
            onChange={(event) => {
              const { value } = event.target;
              if (isOrderItemType(value)) setType(value);
            }}
          >
            {orderItemTypes.map((each) => (
              <option key={each} value={each}>
                {orderItemTypeLabels[each]}
              </option>
            ))}
          </Select>
        </Field>
      </div>
      <div className="ui-table-wrap price-import__preview">
        <table className="ui-table" aria-label="預覽">
          <thead>
            <tr>
              <th>列</th>
              {priceFields.map((field) => (
                <th key={field}>{priceFieldLabels[field]}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {preview.map((row) => {
              const number = list.rows.indexOf(row) + 1;
              return (
                <tr key={number}>
                  <td>{number}</td>
                  {priceFields.map((field) => {
                    const column = mapping[field];
                    return <td key={field}>{column === null ? '' : cellText(row[column])}</td>;
                  })}
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      <p className="price-import__counts" role="status">
        新增 {plan.added}、更新 {plan.updated}、不變 {plan.unchanged}、無法匯入 {plan.refused}
      </p>
      {read.refusals.length > 0 && (
        <ul className="price-import__refusals" aria-label="無法匯入的列">
          {read.refusals.slice(0, refusalsShown).map((refusal) => (
            <li key={refusal.row}>
              第 {refusal.row} 列：{refusal.reason}
            </li>
          ))}
          {read.refusals.length > refusalsShown && (
            <li>另有 {read.refusals.length - refusalsShown} 列</li>
          )}
        </ul>
      )}
    </Dialog>
  );
}

// The button of the tool row: reads the chosen file in slices with its progress shown, then
// opens the dialog; a file that cannot be read is told and nothing else happens.
export function PriceListImportButton() {
  const { notify } = useStore();
  const [progress, setProgress] = useState<number | null>(null);
  const [loaded, setLoaded] = useState<LoadedPriceList | null>(null);

  const pick = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    setProgress(0);
    try {
      const rows = await readPriceList(file, setProgress);
      const header = findHeader(rows);
      if (!header) throw new PriceListError(noHeader);
      setLoaded({
        fileName: file.name,
        rows,
        headerIndex: header.index,
        guessed: header.mapping,
      });
    } catch (error) {
      notify(error instanceof PriceListError ? error.message : '無法讀取價目表', 'error', {
        lasting: true,
      });
    } finally {
      setProgress(null);
    }
  };

  return (
    <>
      <label className="ui-button ui-button--secondary price-import__picker">
        匯入價目表…
        <input
          className="ui-visually-hidden"
          type="file"
          accept=".xlsx,.csv"
          disabled={progress !== null}
          onChange={(event) => void pick(event)}
        />
      </label>
      {progress !== null && (
        <span className="price-import__progress" role="status">
          讀取價目表中…已讀 {progress.toLocaleString('en-US')} 列
        </span>
      )}
      {loaded && <PriceListImportDialog list={loaded} onClose={() => setLoaded(null)} />}
    </>
  );
}
