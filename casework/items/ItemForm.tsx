import { useId, useState } from 'react';
import { sameValue } from '../../core/kept-edits';
import {
  type CaseWindow,
  type CurtainType,
  curtainTypeLabels,
  curtainTypes,
  type InstallMethod,
  installMethodLabels,
  installMethods,
  type OperationMode,
  operationModeLabels,
  operationModes,
  type WindowType,
  windowTypeLabels,
  windowTypes,
} from '../../core/records';
import { type SizeUnit, unitWords } from '../../core/sizes';
import type { IndustryTemplate } from '../../core/templates';
import { Button, Dialog, DialogCancelButton, Field, Select, TextArea, TextInput } from '../../ui';
import { type CurtainFlag, FlagChecks, Options } from '../curtain-choices';
import {
  firstNumberRefusal,
  type NumberField,
  numberRefusals,
  numberTexts,
  numberTextsIn,
  withNumbers,
} from './item-rules';
import './items.css';

export type ItemFormProps = {
  item: CaseWindow;
  template: IndustryTemplate;
  onClose: () => void;
  onSave: (item: CaseWindow) => void;
};

const flags: ReadonlyArray<[CurtainFlag, string]> = [
  ['isFloorToCeiling', '落地'],
  ['hasCurtainBox', '有窗簾盒'],
  ['hasInterference', '有干涉物（冷氣、櫃體…）'],
  ['needsMotorControl', '需要馬達'],
];

// Edits a copy; nothing reaches the case until "確定", and "確定" stays off while a number typed
// makes no sense, with the reason beside the field and beside the button.
export function ItemForm({ item, template, onClose, onSave }: ItemFormProps) {
  const [values, setValues] = useState(item);
  const [numbers, setNumbers] = useState(() => numberTexts(item));
  const [unit, setUnit] = useState<SizeUnit>('cm');
  // The browser keeps a quantity it cannot read as a number out of the field's value.
  const [quantityUnreadable, setQuantityUnreadable] = useState(false);
  // What the form opened with, so that closing asks only when something would be lost.
  // A change of unit alone loses nothing, so the texts are compared in the unit it opened with.
  const [opened] = useState(() => ({ values, numbers }));
  const changed =
    !sameValue(values, opened.values) ||
    !sameValue(numberTextsIn(numbers, unit, 'cm'), opened.numbers) ||
    quantityUnreadable;
  const roomListId = useId();
  const refusalId = useId();
  const curtain = template.curtainFields;
  const set = (fields: Partial<CaseWindow>) => setValues((current) => ({ ...current, ...fields }));
  const refusals = numberRefusals(numbers, unit, curtain && values.hasCurtainBox);
  if (quantityUnreadable) refusals.quantity = '數量請輸入 1 以上的整數';
  const refusal = firstNumberRefusal(refusals);
  const confirm = () => {
    if (refusal === null) onSave(withNumbers(values, numbers, unit));
  };

  const changeUnit = (next: SizeUnit) => {
    setNumbers((current) => numberTextsIn(current, unit, next));
    setUnit(next);
  };

  const sizeInput = (label: string, field: NumberField) => (
    <Field label={`${label} (${unit})`} error={refusals[field]}>
      <TextInput
        inputMode="decimal"
        value={numbers[field]}
        onChange={(event) => {
          const text = event.target.value;
          setNumbers((current) => ({ ...current, [field]: text }));
        }}
      />
    </Field>
  );

  return (
    <Dialog
      wide
      title={`${item.code} ${template.itemLabel}資料`}
      onClose={onClose}
      changed={changed}
      // The save key takes the item as "確定" would, so the case is never stored without it; while
      // a number is refused it is refused too, with the reason.
      edits={refusal === null ? { apply: confirm } : { hint: `請先修正：${refusal}` }}
      footer={
        <>
          {refusal !== null && (
            <p id={refusalId} className="ui-refusal">
              {refusal}
            </p>
          )}
          <DialogCancelButton />
          <Button
            variant="primary"
            disabled={refusal !== null}
            aria-describedby={refusal !== null ? refusalId : undefined}
            onClick={confirm}
          >
            確定
          </Button>
        </>
      }
    >
      <div className="ui-form-grid">
        <Field label="空間">
          <TextInput
            list={roomListId}
            value={values.room}
            onChange={(event) => set({ room: event.target.value })}
          />
        </Field>
        {/* Outside the label, so the suggestions never become part of the field's name. */}
        <datalist id={roomListId}>
          {template.roomPresets.map((room) => (
            <option key={room} value={room} />
          ))}
        </datalist>
        <Field label={`${template.itemLabel}名稱`}>
          <TextInput
            value={values.name}
            placeholder={curtain ? undefined : '例：鞋櫃、廚房給水配管'}
            onChange={(event) => set({ name: event.target.value })}
          />
        </Field>
        {curtain && (
          <>
            <Field label="窗型">
              <Select
                value={values.windowType}
                onChange={(event) => set({ windowType: event.target.value as WindowType })}
              >
                <Options values={windowTypes} labels={windowTypeLabels} />
              </Select>
            </Field>
            <Field label="窗簾類型">
              <Select
                value={values.curtainType ?? ''}
                onChange={(event) =>
                  set({ curtainType: (event.target.value || null) as CurtainType | null })
                }
              >
                <option value="">未選</option>
                <Options values={curtainTypes} labels={curtainTypeLabels} />
              </Select>
            </Field>
          </>
        )}
        <Field label="輸入單位">
          <Select value={unit} onChange={(event) => changeUnit(event.target.value as SizeUnit)}>
            <option value="cm">{unitWords.cm}</option>
            <option value="mm">{unitWords.mm}</option>
          </Select>
        </Field>
        {sizeInput('寬', 'widthCm')}
        {sizeInput('高', 'heightCm')}
        <Field label="數量" error={refusals.quantity}>
          <TextInput
            type="number"
            min={1}
            step={1}
            inputMode="numeric"
            value={numbers.quantity}
            onChange={(event) => {
              const text = event.target.value;
              setQuantityUnreadable(event.target.validity?.badInput === true);
              setNumbers((current) => ({ ...current, quantity: text }));
            }}
          />
        </Field>
        {curtain && (
          <>
            <Field label="安裝方式">
              <Select
                value={values.installMethod}
                onChange={(event) => set({ installMethod: event.target.value as InstallMethod })}
              >
                <Options values={installMethods} labels={installMethodLabels} />
              </Select>
            </Field>
            <Field label="操作方式">
              <Select
                value={values.operation}
                onChange={(event) => set({ operation: event.target.value as OperationMode })}
              >
                <Options values={operationModes} labels={operationModeLabels} />
              </Select>
            </Field>
            <FlagChecks
              className="ui-form-grid__full item-form__flags"
              flags={flags}
              values={values}
              onChange={set}
            />
            {/* Unticking only hides the box sizes; they stay on the item in case it is ticked again. */}
            {values.hasCurtainBox && (
              <>
                {sizeInput('窗簾盒寬', 'boxWidthCm')}
                {sizeInput('窗簾盒深', 'boxDepthCm')}
              </>
            )}
          </>
        )}
        <Field label={curtain ? '備註' : '規格／備註'} className="ui-form-grid__full">
          <TextArea value={values.note} onChange={(event) => set({ note: event.target.value })} />
        </Field>
      </div>
    </Dialog>
  );
}
