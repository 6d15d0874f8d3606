import { useMemo, useRef, useState } from 'react';
import { newCaseWindow } from '../../core/builders';
import { reconcileOrderItems } from '../../core/order-items';
import { type CasePhoto, type CaseWindow, nowStamp } from '../../core/records';
import type { CaseEntry } from '../../core/repository';
import type { SizeUnit } from '../../core/sizes';
import { useStore } from '../../state/AppProvider';
import { useUnsavedEdits } from '../../state/unsaved-edits';
import { Field, Select, TextInput } from '../../ui';
import { newPhoto } from '../files/file-rules';
import { photosToStore } from '../files/scale-photo';
import { removeItem } from '../items/item-rules';
import { MeasuredList } from './MeasuredList';
import { MeasurementForm } from './MeasurementForm';
import {
  caseChoices,
  deleteQuestion,
  implausibleSizesQuestion,
  initialInput,
  inputChanged,
  inputForNextWindow,
  inputFromWindow,
  type MeasurementInput,
  nextWindowCode,
  parseMeasurementInput,
  photoFileNameFor,
  photoNote,
  photoPickError,
  savedMessage,
  switchUnit,
} from './measure-rules';
import { OnSiteCaseForm } from './OnSiteCaseForm';
import { readMeasureUnit, rememberMeasureUnit } from './remembered-unit';
import './measure.css';

const newCaseChoice = '__new__';

const filledWith = (input: MeasurementInput) => ({ input, filled: input });

const messageOf = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : '';

// Works on the stored case itself: every window is written the moment it is saved, so a flat
// battery on site loses at most the window in the form.
export function MeasureScreen() {
  const { cases, customers, repo, saveCase, notify, phone } = useStore();
  const [selected, setSelected] = useState('');
  const [caseSearch, setCaseSearch] = useState('');
  const [showFinished, setShowFinished] = useState(false);
  // What the form was last filled with beside what it says: typing away from it is an unsaved
  // window. It starts in the unit last chosen on this computer.
  const [form, setForm] = useState(() => filledWith(initialInput(readMeasureUnit())));
  const { input } = form;
  const setInput = (change: (current: MeasurementInput) => MeasurementInput) =>
    setForm((current) => ({ ...current, input: change(current.input) }));
  const fill = (next: (current: MeasurementInput) => MeasurementInput) =>
    setForm((current) => filledWith(next(current.input)));
  const [changingId, setChangingId] = useState<string | null>(null);
  const [pending, setPending] = useState<File[]>([]);
  const [isBusy, setBusy] = useState(false);
  const [status, setStatus] = useState('');
  // Set at once, before React renders the disabled controls, so a double tap runs nothing twice.
  const busy = useRef(false);

  const claim = (wanted: boolean) => {
    if (wanted && busy.current) return false;
    busy.current = wanted;
    setBusy(wanted);
    return true;
  };

  const entry = cases.find((candidate) => candidate.record.id === selected);
  const choices = useMemo(
    () => caseChoices(cases, customers, caseSearch, showFinished, selected),
    [cases, customers, caseSearch, showFinished, selected],
  );
  const offered = choices.open.length + choices.finished.length;
  const windows = entry?.record.windows ?? [];
  const changing = windows.find((window) => window.id === changingId);
  useUnsavedEdits(entry !== undefined && (pending.length > 0 || inputChanged(input, form.filled)));

  const choose = (value: string) => {
    setSelected(value);
    setChangingId(null);
    setPending([]);
    setStatus('');
  };

  const endChange = () => {
    setChangingId(null);
    fill(inputForNextWindow);
    setPending([]);
  };

  const pick = (files: File[]) => {
    const error = photoPickError(files, (changing?.photos.length ?? 0) + pending.length);
    if (error) {
      notify(error, 'error');
      return;
    }
    setPending((current) => [...current, ...files]);
  };

  const changeUnit = (unit: SizeUnit) => {
    rememberMeasureUnit(unit);
    setInput((current) => switchUnit(current, unit));
  };

  async function saveWindow() {
    if (!entry || !repo || busy.current) return;
    // A size that looks read in the other unit is asked about before anything is written.
    const question = implausibleSizesQuestion(input);
    if (question !== null && !globalThis.confirm(question)) return;
    if (!claim(true)) return;
    setStatus('');
    try {
      const record = entry.record;
      let window: CaseWindow;
      try {
        const fields = parseMeasurementInput(input);
        window = changing
          ? { ...changing, ...fields }
          : newCaseWindow({ code: nextWindowCode(record.windows), ...fields });
        const read = [];
        for (const file of await photosToStore(pending, phone)) {
          read.push({ file, bytes: new Uint8Array(await file.arrayBuffer()) });
        }
        const photos: CasePhoto[] = [];
        for (const { file, bytes } of read) {
          const wanted = photoFileNameFor(window.code, file.name);
          const relativePath = await repo.writeCaseFile(entry.folder, 'photos', wanted, bytes);
          const photo = newPhoto(file, relativePath, 'front', { width: 0, height: 0 }, nowStamp());
          photos.push({ ...photo, note: photoNote });
        }
        window = { ...window, photos: [...window.photos, ...photos] };
      } catch (error) {
        notify(messageOf(error) || '儲存失敗，請保留輸入並重試', 'error', { lasting: true });
        return;
      }
      const isUpdate = record.windows.some((stored) => stored.id === window.id);
      const nextWindows = isUpdate
        ? record.windows.map((stored) => (stored.id === window.id ? window : stored))
        : [...record.windows, window];
      await saveCase(record, {
        windows: nextWindows,
        windowOrderItems: reconcileOrderItems(nextWindows, record.windowOrderItems),
      });
      setStatus(savedMessage(window, isUpdate));
      endChange();
    } catch {
      // A refused save has been shown by the application state; the input stays for a retry.
    } finally {
      claim(false);
    }
  }

  const startChange = (window: CaseWindow) => {
    setChangingId(window.id);
    fill((current) => inputFromWindow(window, current.unit));
    setPending([]);
    setStatus('');
  };

  async function deleteWindow(window: CaseWindow) {
    if (!entry || !repo || busy.current) return;
    if (!globalThis.confirm(deleteQuestion(window))) return;
    if (!claim(true)) return;
    try {
      const record = entry.record;
      // The case stops listing the photos before they go: a refused save leaves both in place.
      await saveCase(record, removeItem(record, window.id));
      for (const photo of window.photos) {
        await repo.removeCaseFile(entry.folder, photo.relativePath).catch(() => {});
      }
      if (window.id === changingId) endChange();
      setStatus(`已刪除 ${window.code}`);
    } catch {
      // Shown by the application state; the window and its files stay.
    } finally {
      claim(false);
    }
  }

  const title = changing ? `修改 ${changing.code}` : `新增第 ${windows.length + 1} 扇`;

  return (
    <div className="measure">
      <header className="measure__intro">
        <h1 className="measure__title">快速丈量</h1>
        <p className="measure__lead">
          捲尺量好後輸入尺寸與窗簾規格，拍照留存；儲存後可接著記錄下一扇窗。尺寸不會自動改成下單尺寸。
        </p>
      </header>
      {status && (
        <p className="measure__status" role="status">
          {status}
        </p>
      )}
      <div className="measure__cases">
        <div className="measure__case-filter">
          <TextInput
            type="search"
            aria-label="搜尋案件"
            placeholder="搜尋案號、客戶、電話、地址"
            value={caseSearch}
            disabled={isBusy}
            onChange={(event) => setCaseSearch(event.target.value)}
          />
          <label className="ui-check">
            <input
              type="checkbox"
              checked={showFinished}
              disabled={isBusy}
              onChange={(event) => setShowFinished(event.target.checked)}
            />
            顯示已結案
          </label>
        </div>
        <Field label="案件">
          <Select
            aria-label="丈量案件"
            value={selected}
            disabled={isBusy}
            onChange={(event) => choose(event.target.value)}
          >
            <option value="">請選擇案件</option>
            <option value={newCaseChoice}>＋ 現場開新案件</option>
            <CaseOptions entries={choices.open} />
            {choices.finished.length > 0 && (
              <optgroup label="已結案／已取消">
                <CaseOptions entries={choices.finished} />
              </optgroup>
            )}
          </Select>
        </Field>
        {caseSearch.trim() !== '' && (
          <p className="measure__hint" role="status">
            {offered > 0 ? `符合 ${offered} 件` : '沒有符合的案件'}
          </p>
        )}
      </div>
      {selected === newCaseChoice && (
        <OnSiteCaseForm isBusy={isBusy} onBusy={claim} onCreated={choose} />
      )}
      {entry && (
        <>
          <MeasurementForm
            title={title}
            input={input}
            changingCode={changing?.code ?? null}
            storedPhotos={changing?.photos.length ?? 0}
            pending={pending}
            isBusy={isBusy}
            onInput={(changes) => setInput((current) => ({ ...current, ...changes }))}
            onUnit={changeUnit}
            onPick={pick}
            onDropPending={(index) =>
              setPending((current) => current.filter((_, place) => place !== index))
            }
            onSave={() => void saveWindow()}
            onCancelChange={endChange}
          />
          <MeasuredList
            windows={windows}
            changingId={changing?.id ?? null}
            isBusy={isBusy}
            onChange={startChange}
            onDelete={(window) => void deleteWindow(window)}
          />
        </>
      )}
    </div>
  );
}

function CaseOptions({ entries }: { entries: readonly CaseEntry[] }) {
  return entries.map(({ record }) => (
    <option key={record.id} value={record.id}>
      {record.title}（{record.id}）
    </option>
  ));
}
