import { type KeyboardEvent, useId, useRef } from 'react';
import {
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
import { Button, Field, Select, TextArea, TextInput } from '../../ui';
import { type CurtainFlag, FlagChecks, Options } from '../curtain-choices';
import {
  firstRefusal,
  inputRefusals,
  type MeasurementInput,
  roomSuggestions,
} from './measure-rules';
import { PhotoPicker } from './PhotoPicker';

const flags: [CurtainFlag, string][] = [
  ['isFloorToCeiling', '落地'],
  ['hasCurtainBox', '有窗簾盒'],
  ['hasInterference', '有干涉物'],
  ['needsMotorControl', '需要馬達'],
];

// The fields typed into on site; Enter walks them in the form's order instead of saving.
function isTypedField(element: Element): element is HTMLInputElement {
  return (
    element instanceof HTMLInputElement &&
    !element.disabled &&
    ['text', 'search', 'tel', 'number', 'email', 'url'].includes(element.type)
  );
}

const chosenCurtainTypes = curtainTypes.filter((type) => type !== 'undecided');
const sizeExamples: Record<SizeUnit, { width: string; height: string }> = {
  cm: { width: '例如180', height: '例如240' },
  mm: { width: '例如1800', height: '例如2400' },
};

export function MeasurementForm({
  title,
  input,
  changingCode,
  storedPhotos,
  pending,
  isBusy,
  onInput,
  onUnit,
  onPick,
  onDropPending,
  onSave,
  onCancelChange,
}: {
  title: string;
  input: MeasurementInput;
  // The code of the window being changed, or null while a new one is measured.
  changingCode: string | null;
  storedPhotos: number;
  pending: File[];
  isBusy: boolean;
  onInput: (changes: Partial<MeasurementInput>) => void;
  onUnit: (unit: SizeUnit) => void;
  onPick: (files: File[]) => void;
  onDropPending: (index: number) => void;
  onSave: () => void;
  onCancelChange: () => void;
}) {
  const titleId = useId();
  const roomsId = useId();
  const refusalId = useId();
  const unitWord = unitWords[input.unit];
  const text = (key: keyof MeasurementInput) => ({
    value: input[key] as string,
    onChange: (event: { target: { value: string } }) => onInput({ [key]: event.target.value }),
  });
  // A refused field is said beside it as it is typed, and keeps the window from being saved.
  const refusals = inputRefusals(input);
  const refusal = firstRefusal(refusals);
  const canSave =
    input.width.trim() !== '' && input.height.trim() !== '' && refusal === null && !isBusy;
  const saveLabel = isBusy ? '儲存中…' : changingCode ? `更新 ${changingCode}` : '儲存並量下一扇';
  const saveRef = useRef<HTMLButtonElement>(null);

  // A stray Enter on site must not store a window before its sizes are in: it moves on, and
  // after the last field to the save button (or, while that is off, to the refused field or the
  // missing size).
  // Ctrl/Cmd+Enter saves from anywhere in the form; Enter in a text area stays a new line.
  const onKeyDown = (event: KeyboardEvent<HTMLFormElement>) => {
    if (event.key !== 'Enter' || event.altKey || event.nativeEvent.isComposing) return;
    if (event.ctrlKey || event.metaKey) {
      event.preventDefault();
      if (canSave) onSave();
      return;
    }
    const from = event.target;
    if (event.shiftKey || !(from instanceof Element) || !isTypedField(from)) return;
    event.preventDefault();
    const fields = Array.from(event.currentTarget.elements).filter(isTypedField);
    const next = fields[fields.indexOf(from) + 1];
    if (next) next.focus();
    else if (canSave) saveRef.current?.focus();
    else
      (
        fields.find((field) => field.getAttribute('aria-invalid') === 'true') ??
        fields.find((field) => field.dataset.size && field.value.trim() === '')
      )?.focus();
  };

  return (
    <form
      className="measure__form"
      aria-labelledby={titleId}
      onKeyDown={onKeyDown}
      onSubmit={(event) => {
        event.preventDefault();
        if (canSave) onSave();
      }}
    >
      <fieldset className="measure__fieldset" disabled={isBusy}>
        <legend id={titleId} className="measure__heading">
          {title}
        </legend>
        <div className="ui-form-grid">
          <Field label="房間" error={refusals.room}>
            <TextInput aria-label="丈量房間" list={roomsId} {...text('room')} />
          </Field>
          <datalist id={roomsId}>
            {roomSuggestions.map((room) => (
              <option key={room} value={room} />
            ))}
          </datalist>
          <Field label="窗戶名稱">
            <TextInput placeholder="例：陽台落地窗" {...text('name')} />
          </Field>
          <Field label="輸入單位">
            <Select
              aria-label="丈量單位"
              value={input.unit}
              onChange={(event) => onUnit(event.target.value as SizeUnit)}
            >
              <option value="cm">公分</option>
              <option value="mm">毫米</option>
            </Select>
          </Field>
          <div className="measure__sizes">
            <Field label="寬" error={refusals.width}>
              <TextInput
                aria-label="丈量寬度"
                data-size
                inputMode="decimal"
                placeholder={sizeExamples[input.unit].width}
                {...text('width')}
              />
            </Field>
            <Field label="高" error={refusals.height}>
              <TextInput
                aria-label="丈量高度"
                data-size
                inputMode="decimal"
                placeholder={sizeExamples[input.unit].height}
                {...text('height')}
              />
            </Field>
            <Field label="數量" error={refusals.quantity}>
              <TextInput aria-label="丈量數量" inputMode="numeric" {...text('quantity')} />
            </Field>
          </div>
        </div>

        <fieldset className="measure__spec">
          <legend className="measure__subheading">窗簾規格</legend>
          <div className="ui-form-grid">
            <Field label="窗簾種類">
              <Select
                value={input.curtainType ?? ''}
                onChange={(event) =>
                  onInput({ curtainType: (event.target.value || null) as CurtainType | null })
                }
              >
                <option value="">尚未決定</option>
                <Options values={chosenCurtainTypes} labels={curtainTypeLabels} />
              </Select>
            </Field>
            <Field label="窗型">
              <Select
                value={input.windowType}
                onChange={(event) => onInput({ windowType: event.target.value as WindowType })}
              >
                <Options values={windowTypes} labels={windowTypeLabels} />
              </Select>
            </Field>
            <Field label="安裝方式">
              <Select
                value={input.installMethod}
                onChange={(event) =>
                  onInput({ installMethod: event.target.value as InstallMethod })
                }
              >
                <Options values={installMethods} labels={installMethodLabels} />
              </Select>
            </Field>
            <Field label="操作方式">
              <Select
                value={input.operation}
                onChange={(event) => onInput({ operation: event.target.value as OperationMode })}
              >
                <Options values={operationModes} labels={operationModeLabels} />
              </Select>
            </Field>
          </div>
          <FlagChecks className="measure__flags" flags={flags} values={input} onChange={onInput} />
          {input.hasCurtainBox && (
            <div className="ui-form-grid">
              <Field label={`窗簾盒寬（${unitWord}）`} error={refusals.boxWidth}>
                <TextInput
                  aria-label="窗簾盒寬"
                  inputMode="decimal"
                  placeholder="可留空"
                  {...text('boxWidth')}
                />
              </Field>
              <Field label={`窗簾盒深（${unitWord}）`} error={refusals.boxDepth}>
                <TextInput
                  aria-label="窗簾盒深"
                  inputMode="decimal"
                  placeholder="可留空"
                  {...text('boxDepth')}
                />
              </Field>
            </div>
          )}
        </fieldset>

        <Field label="現場備註">
          <TextArea rows={2} placeholder="冷氣干涉、把手突出、插座位置等" {...text('note')} />
        </Field>

        <div className="measure__pickers">
          <PhotoPicker
            label="拍攝照片"
            name="拍攝丈量照片"
            camera
            disabled={isBusy}
            onPick={onPick}
          />
          <PhotoPicker label="從相簿選取" name="選取丈量照片" disabled={isBusy} onPick={onPick} />
        </div>
        {changingCode && storedPhotos > 0 && (
          <p className="measure__hint">已有 {storedPhotos} 張照片（要刪照片請到案件頁）。</p>
        )}
        {pending.length > 0 && (
          <ul className="measure__pending" aria-label="待存照片">
            {pending.map((file, index) => (
              // Two picks of the same photo are two entries, so the place tells them apart.
              // biome-ignore lint/suspicious/noArrayIndexKey: see above
              <li key={index} className="measure__pending-row">
                <span className="measure__pending-name">{file.name}</span>
                <Button variant="ghost" onClick={() => onDropPending(index)}>
                  移除
                </Button>
              </li>
            ))}
          </ul>
        )}
        <div className="measure__actions">
          <Button
            ref={saveRef}
            variant="primary"
            type="submit"
            disabled={!canSave}
            aria-describedby={refusal !== null ? refusalId : undefined}
          >
            {saveLabel}
          </Button>
          {changingCode && <Button onClick={onCancelChange}>取消修改</Button>}
          {refusal !== null && (
            <p id={refusalId} className="ui-refusal">
              {refusal}
            </p>
          )}
        </div>
      </fieldset>
    </form>
  );
}
