import { useEffect, useMemo, useState } from 'react';
import { type OrderLibraryItem, orderItemTypeLabels, orderItemTypes } from '../../core/records';
import { useStore } from '../../state/AppProvider';
import {
  Button,
  Dialog,
  DialogCancelButton,
  Field,
  RebasedNote,
  Select,
  TextArea,
  TextInput,
} from '../../ui';
import { useDialogForm } from '../../ui/use-dialog-form';
import {
  editableLibraryCopy,
  editorTitle,
  hasProductName,
  isOrderItemType,
  libraryItemToSave,
  priceFromText,
  priceText,
} from './library-rules';

type TextField =
  | 'supplierName'
  | 'brand'
  | 'series'
  | 'productName'
  | 'productCode'
  | 'colorCode'
  | 'unit'
  | 'orderSpec'
  | 'note';

const fieldLabels: Record<string, string> = {
  type: '類別',
  supplierName: '供應商／工廠',
  brand: '品牌',
  series: '系列',
  productName: '品項名稱',
  productCode: '品號',
  colorCode: '色號',
  unit: '下單單位',
  active: '品項可供案件選用',
  publicListPrice: '公開牌價',
  publicListPriceUnit: '牌價單位',
  orderSpec: '固定下單規格',
  note: '內部備註',
};

export type LibraryItemEditorProps = {
  item: OrderLibraryItem;
  onClose: () => void;
};

// Works on a copy: closing without saving leaves the library as it was. A catalogue row keeps
// its id and creation stamp, so saving it stores it in place of the row.
export function LibraryItemEditor({ item, onClose }: LibraryItemEditorProps) {
  const { upsertOrderLibraryItem, orderLibrary } = useStore();
  const stored = orderLibrary.find((candidate) => candidate.id === item.id);
  const latest = useMemo(() => (stored ? editableLibraryCopy(stored) : null), [stored]);
  const {
    draft,
    setDraft,
    bind,
    canSave,
    changed,
    saving,
    save,
    firstFieldRef,
    formId,
    clashes,
    gone,
  } = useDialogForm<ReturnType<typeof editableLibraryCopy>, TextField>({
    initial: () => editableLibraryCopy(item),
    latest,
    isComplete: hasProductName,
    store: (copy) => upsertOrderLibraryItem(libraryItemToSave(copy)),
    onClose,
  });
  // The typed text, so that "1." or "-" on the way to a number is not rewritten under the caret.
  const [price, setPrice] = useState(() => priceText(item));
  // A price the other computer changed arrives with its version; the text follows it.
  useEffect(() => {
    if (priceFromText(price) !== draft.publicListPrice) setPrice(priceText(draft));
  }, [draft, price]);

  return (
    <Dialog
      title={editorTitle(item)}
      wide
      onClose={onClose}
      changed={changed}
      footer={
        <>
          <DialogCancelButton />
          <Button variant="primary" type="submit" form={formId} disabled={!canSave}>
            {saving ? '儲存中…' : '儲存'}
          </Button>
        </>
      }
    >
      {gone && <RebasedNote clashes={[]} gone />}
      {clashes && !gone && (
        <RebasedNote clashes={clashes.map((field) => fieldLabels[field] ?? field)} />
      )}
      {/* No browser validation: a negative or fractional price typed by hand is kept as typed. */}
      <form
        id={formId}
        className="ui-form-grid"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <Field label="類別">
          <Select
            value={draft.type}
            onChange={(event) => {
              const { value } = event.target;
              if (isOrderItemType(value)) setDraft((current) => ({ ...current, type: value }));
            }}
          >
            {orderItemTypes.map((type) => (
              <option key={type} value={type}>
                {orderItemTypeLabels[type]}
              </option>
            ))}
          </Select>
        </Field>
        <Field label="供應商／工廠">
          <TextInput placeholder="待補" {...bind('supplierName')} />
        </Field>
        <Field label="品牌">
          <TextInput placeholder="待補" {...bind('brand')} />
        </Field>
        <Field label="系列">
          <TextInput placeholder="待補" {...bind('series')} />
        </Field>
        <Field label="品項名稱" className="ui-form-grid__full">
          <TextInput
            ref={firstFieldRef}
            placeholder="例：遮光布、蛇形簾軌道、蜂巢簾"
            {...bind('productName')}
          />
        </Field>
        <Field label="品號">
          <TextInput placeholder="待補" {...bind('productCode')} />
        </Field>
        <Field label="色號">
          <TextInput placeholder="待補" {...bind('colorCode')} />
        </Field>
        <Field label="下單單位">
          <TextInput placeholder="例：才、碼、米、組、支" {...bind('unit')} />
        </Field>
        <label className="ui-check library-editor__active">
          <input
            type="checkbox"
            checked={draft.active !== false}
            onChange={(event) => {
              const { checked } = event.target;
              setDraft((current) => ({ ...current, active: checked }));
            }}
          />{' '}
          品項可供案件選用
        </label>
        <Field label="公開牌價" hint="依型錄，非採購成本；未知請留空。">
          <TextInput
            type="number"
            min={0}
            step="any"
            inputMode="decimal"
            value={price}
            onChange={(event) => {
              const { value } = event.target;
              setPrice(value);
              setDraft((current) => ({ ...current, publicListPrice: priceFromText(value) }));
            }}
          />
        </Field>
        <Field label="牌價單位">
          <TextInput
            placeholder="例：才"
            value={draft.publicListPriceUnit ?? ''}
            onChange={(event) => {
              const { value } = event.target;
              setDraft((current) => ({ ...current, publicListPriceUnit: value }));
            }}
          />
        </Field>
        <Field
          label="固定下單規格"
          className="ui-form-grid__full"
          hint="例如固定倍數、車縫方式、軌道型號；未知內容請留空，畫面會顯示待補。"
        >
          <TextArea rows={3} {...bind('orderSpec')} />
        </Field>
        <Field label="內部備註" className="ui-form-grid__full">
          <TextArea rows={4} {...bind('note')} />
        </Field>
      </form>
    </Dialog>
  );
}
