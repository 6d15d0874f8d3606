import {
  type ChangeEvent,
  type ReactNode,
  type RefObject,
  useEffect,
  useId,
  useRef,
  useState,
} from 'react';
import {
  type LegacyImportResult,
  type LegacyPreview,
  legacyExportCommand,
} from '../../core/legacy-import';
import { type CaseStatus, caseStatuses, caseStatusLabels, type Settings } from '../../core/records';
import { templateFor } from '../../core/templates';
import { checkForUpdate } from '../../platform/updater';
import { quoteDefaultsOf } from '../../quotes/quote';
import { useStore } from '../../state/AppProvider';
import { useUnsavedEdits } from '../../state/unsaved-edits';
import {
  Button,
  Dialog,
  DialogCancelButton,
  Field,
  KeptEditsBar,
  Select,
  Selectable,
  TextArea,
  TextInput,
} from '../../ui';
import { LogoChooser } from '../setup/LogoPicker';
import { listFromText } from '../setup/wizard-rules';
import { applyTextSize, readTextSize, textSizes } from '../shell/text-size';
import type { SettingsSection } from '../shell/views';
import { DeviceData } from './DeviceData';
import {
  applyKeptSettings,
  cleanSettingsPrefix,
  daysText,
  hasUnsaved,
  isChanged,
  keptSettingsClashes,
  keyPreview,
  listText,
  openSettingsDraft,
  patchSettings,
  readValidDays,
  refreshSettingsDraft,
  type SettingsDraft,
  settingsFieldLabel,
  signingKeyBytes,
  stageLabelText,
  wholeDaysRefusal,
  withHiddenStage,
  withoutSigning,
  withQuoteDefaults,
  withSigning,
  withStageLabel,
} from './settings-rules';
import { defaultSigningServiceUrl } from './signing-service';
import '../setup/setup.css';
import './settings.css';

const leaveQuestion = '有尚未儲存的變更，確定要離開？';
const disableQuestion = '停用後既有的簽署連結仍有效，但程式不會再抓回簽名。確定停用？';

export type SettingsPageProps = {
  // Lets the main window ask before it switches away from unsaved edits.
  onGuard?: (mayLeave: (() => boolean) | null) => void;
  // The section to bring into view when the page opens.
  section?: SettingsSection;
};

// Follows the loaded settings: a newer stamp is taken in during render, so no frame shows a
// stale copy.
function useSettingsDraft(stored: Settings | null) {
  const [state, setState] = useState<SettingsDraft | null>(() =>
    stored ? openSettingsDraft(stored) : null,
  );
  let current = state;
  if (stored && (!current || stored.updatedAt !== current.stored.updatedAt)) {
    current = current ? refreshSettingsDraft(current, stored) : openSettingsDraft(stored);
    setState(current);
  }
  return [current, setState] as const;
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="settings-section" aria-label={title}>
      <h2 className="settings-section__title">{title}</h2>
      {children}
    </section>
  );
}

export function SettingsPage({ onGuard, section }: SettingsPageProps) {
  const { settings, root, phone, saveSettings, closeRoot, notify, logoUrl, setLogo } = useStore();
  const [state, setState] = useSettingsDraft(settings);
  const [textSize, setTextSize] = useState(readTextSize);
  // What the user typed in the list and number fields, kept while it still says the same.
  const [staffTyped, setStaffTyped] = useState<string | null>(null);
  const [factoryTyped, setFactoryTyped] = useState<string | null>(null);
  const [daysTyped, setDaysTyped] = useState<string | null>(null);
  // The browser keeps a number it cannot read ("2..7") out of the field's value.
  const [daysUnreadable, setDaysUnreadable] = useState(false);
  const [stagesTyped, setStagesTyped] = useState<Partial<Record<CaseStatus, string>>>({});
  const [clashNote, setClashNote] = useState<string | null>(null);
  const saveStateId = useId();

  // A number refused as typed: said beside its field and beside the save button, which waits.
  const daysReading = daysTyped === null ? null : readValidDays(daysTyped);
  const daysRefusal = daysUnreadable
    ? wholeDaysRefusal
    : daysReading && !daysReading.ok
      ? daysReading.reason
      : null;
  const unsaved = state !== null && (hasUnsaved(state) || daysRefusal !== null);
  useUnsavedEdits(unsaved);
  const latest = useRef(unsaved);
  latest.current = unsaved;

  useEffect(() => {
    if (!onGuard) return;
    onGuard(() => !latest.current || window.confirm(leaveQuestion));
    return () => onGuard(null);
  }, [onGuard]);

  if (!state) return null;

  const { draft, kept } = state;
  const changed = isChanged(state);
  const quote = quoteDefaultsOf(draft);
  const edit = (change: (draft: Settings) => Settings) =>
    setState((before) => before && patchSettings(before, change));

  const save = async () => {
    if (state.sending || !changed || daysRefusal !== null) return;
    const sent = { ...state, sending: state.draft };
    setState(sent);
    try {
      await saveSettings(state.draft);
      setClashNote(null);
    } catch {
      // The state has shown the failure; a refused save has set the edits aside.
    } finally {
      setState(
        (after) => after && (after.sending === sent.sending ? { ...after, sending: null } : after),
      );
    }
  };

  // The logo is written at once; what else was typed stays as unsaved edits over the result.
  const changeLogo = async (file: File | null) => {
    setState((before) => before && { ...before, layingOver: true });
    try {
      await setLogo(file);
    } catch {
      // Shown by the state.
    } finally {
      setState((after) => after && { ...after, layingOver: false });
    }
  };

  const applyMine = () => {
    const { state: applied, changedByBoth } = applyKeptSettings(state);
    setState(applied);
    setClashNote(
      changedByBoth.length > 0
        ? `兩邊都改過：${changedByBoth.map(settingsFieldLabel).join('、')}`
        : null,
    );
  };

  const switchFolder = () => {
    if (!unsaved || window.confirm(leaveQuestion)) closeRoot();
  };

  const enableSigning = () => {
    const key = crypto.getRandomValues(new Uint8Array(signingKeyBytes));
    edit((before) => withSigning(before, defaultSigningServiceUrl, key));
  };

  const disableSigning = () => {
    if (window.confirm(disableQuestion)) edit(withoutSigning);
  };

  const clashes = keptSettingsClashes(state);

  return (
    <div className="settings-page">
      <h1 className="settings-page__title">設定</h1>

      {kept && (
        <KeptEditsBar
          className="settings-page__bar"
          message="另一台電腦已更新設定，你的變更尚未儲存。"
          clashes={clashes.map(settingsFieldLabel)}
          onApply={applyMine}
          onDiscard={() => setState({ ...state, kept: null })}
        />
      )}
      {!kept && clashNote && (
        <p className="settings-page__note" role="status">
          {clashNote}。已套用你的版本，確認後請儲存。
        </p>
      )}

      <Section title="資料位置">
        <Selectable as="code" className="settings-page__path" breakAnywhere>
          {root}
        </Selectable>
        <p className="settings-section__note">
          所有資料都在這個資料夾裡，備份或搬到 NAS 只要複製整個資料夾。
        </p>
        <div>
          <Button onClick={switchFolder}>更換資料夾…</Button>
        </div>
      </Section>

      <Section title="顯示">
        <p className="settings-section__note">字體大小只影響這台電腦，不會寫進資料夾。</p>
        <div className="settings-page__sizes">
          {textSizes.map((size) => (
            <Button
              key={size.id}
              variant={size.id === textSize ? 'primary' : 'secondary'}
              aria-pressed={size.id === textSize}
              onClick={() => {
                applyTextSize(size.id);
                setTextSize(size.id);
              }}
            >
              {size.label}
            </Button>
          ))}
        </div>
      </Section>

      <Section title="公司">
        <div className="ui-form-grid">
          <Field label="公司名稱">
            <TextInput
              value={draft.companyName}
              onChange={(event) =>
                edit((before) => ({ ...before, companyName: event.target.value }))
              }
            />
          </Field>
          <Field label="行業模板" hint="決定項目欄位與下單展開方式；建立資料夾時選定">
            <TextInput value={templateFor(draft.industry).name} disabled readOnly />
          </Field>
          <Field label="案號前綴" hint="只影響新案件">
            <TextInput
              value={draft.caseNumberPrefix}
              onChange={(event) =>
                edit((before) => ({
                  ...before,
                  caseNumberPrefix: cleanSettingsPrefix(event.target.value),
                }))
              }
            />
          </Field>
          <Field
            group
            className="ui-form-grid__full"
            label="Logo（PNG）"
            hint="存成資料夾裡的 logo.png，選檔後立即生效"
          >
            <LogoChooser
              imageUrl={logoUrl}
              alt="logo"
              chooseLabel={logoUrl ? '換一張…' : '選擇 PNG…'}
              onPick={(file) => void changeLogo(file)}
              onRemove={logoUrl ? () => void changeLogo(null) : undefined}
              onRefused={(message) => notify(message, 'error')}
            />
          </Field>
          <Field label="負責人（每行一位）">
            <TextArea
              rows={4}
              value={listText(draft.assignees, staffTyped)}
              onChange={(event) => {
                const text = event.target.value;
                setStaffTyped(text);
                edit((before) => ({ ...before, assignees: listFromText(text) }));
              }}
            />
          </Field>
          <Field label="常用工廠（每行一間）">
            <TextArea
              rows={4}
              value={listText(draft.factories, factoryTyped)}
              onChange={(event) => {
                const text = event.target.value;
                setFactoryTyped(text);
                edit((before) => ({ ...before, factories: listFromText(text) }));
              }}
            />
          </Field>
        </div>
      </Section>

      <Section title="報價單抬頭與預設">
        <div className="ui-form-grid">
          <Field label="電話">
            <TextInput
              value={quote.phone}
              onChange={(event) =>
                edit((before) => withQuoteDefaults(before, { phone: event.target.value }))
              }
            />
          </Field>
          <Field label="統一編號">
            <TextInput
              value={quote.taxId}
              onChange={(event) =>
                edit((before) => withQuoteDefaults(before, { taxId: event.target.value }))
              }
            />
          </Field>
          <Field label="公司地址" className="ui-form-grid__full">
            <TextInput
              value={quote.address}
              onChange={(event) =>
                edit((before) => withQuoteDefaults(before, { address: event.target.value }))
              }
            />
          </Field>
          <Field label="匯款資訊（印在付款條件下方）" className="ui-form-grid__full">
            <TextArea
              rows={3}
              placeholder="例：玉山銀行 808　帳號 1234-567-890123　戶名 沃莎設計"
              value={quote.bankInfo}
              onChange={(event) =>
                edit((before) => withQuoteDefaults(before, { bankInfo: event.target.value }))
              }
            />
          </Field>
          <Field label="預設付款條件" className="ui-form-grid__full">
            <TextArea
              rows={3}
              value={quote.paymentTerms}
              onChange={(event) =>
                edit((before) => withQuoteDefaults(before, { paymentTerms: event.target.value }))
              }
            />
          </Field>
          <Field label="預設稅率">
            <Select
              value={String(quote.taxRateBasisPoints)}
              onChange={(event) =>
                edit((before) =>
                  withQuoteDefaults(before, { taxRateBasisPoints: Number(event.target.value) }),
                )
              }
            >
              <option value="500">5%（含稅）</option>
              <option value="0">不另計稅</option>
            </Select>
          </Field>
          <Field label="報價有效天數" hint="整數天數，至少 1 天" error={daysRefusal}>
            <TextInput
              type="number"
              min={1}
              step={1}
              inputMode="numeric"
              value={daysText(quote.validDays, daysTyped)}
              onChange={(event) => {
                const text = event.target.value;
                const unreadable = event.target.validity?.badInput === true;
                setDaysTyped(text);
                setDaysUnreadable(unreadable);
                const reading = readValidDays(text);
                if (reading.ok && !unreadable) {
                  edit((before) => withQuoteDefaults(before, { validDays: reading.days }));
                }
              }}
            />
          </Field>
        </div>
      </Section>

      <Section title="線上簽署（LINE 連結）">
        <p className="settings-section__note">
          啟用後，報價單可產生簽署連結傳給客戶用手機簽名。報價內容會上傳到簽署服務（連結 14
          天有效，簽署資料保留 90
          天後刪除）；未啟用時程式完全不連網。金鑰存在資料夾內，多台電腦共用。
        </p>
        {draft.signing ? (
          <div className="settings-page__signing">
            <Field label="簽署服務網址">
              <TextInput
                type="url"
                value={draft.signing.serviceUrl}
                onChange={(event) => {
                  const serviceUrl = event.target.value;
                  edit((before) =>
                    before.signing
                      ? { ...before, signing: { ...before.signing, serviceUrl } }
                      : before,
                  );
                }}
              />
            </Field>
            <p className="settings-page__key">
              金鑰 <Selectable as="code">{keyPreview(draft.signing.apiKey)}</Selectable>
            </p>
            <div>
              <Button variant="ghost" onClick={disableSigning}>
                停用線上簽署
              </Button>
            </div>
          </div>
        ) : (
          <div>
            <Button variant="primary" onClick={enableSigning}>
              啟用線上簽署
            </Button>
          </div>
        )}
      </Section>

      <Section title="階段名稱">
        <p className="settings-section__note">
          留空用預設名稱；勾「隱藏」的階段不會出現在看板（既有案件不受影響）。
        </p>
        <div className="settings-page__stages">
          {caseStatuses.map((status: CaseStatus) => (
            <StageRow
              key={status}
              status={status}
              label={stageLabelText(
                status,
                draft.statusLabels[status],
                stagesTyped[status] ?? null,
              )}
              hidden={draft.hiddenStatuses.includes(status)}
              onLabel={(text) => {
                setStagesTyped((before) => ({ ...before, [status]: text }));
                edit((before) => withStageLabel(before, status, text));
              }}
              // Once left, a name of spaces shows as what it is: the default name.
              onDone={() => setStagesTyped(({ [status]: _left, ...others }) => others)}
              onHidden={(hidden) => edit((before) => withHiddenStage(before, status, hidden))}
            />
          ))}
        </div>
      </Section>

      {/* Stays at the bottom of the view while the sections above it scroll by. */}
      <div className="settings-page__save">
        {daysRefusal !== null ? (
          <p id={saveStateId} className="ui-refusal">
            {daysRefusal}
          </p>
        ) : (
          <p id={saveStateId} className="settings-page__save-state">
            {changed ? '有尚未儲存的變更' : '沒有需要儲存的變更'}
          </p>
        )}
        <Button
          variant="primary"
          disabled={!changed || daysRefusal !== null || state.sending !== null}
          aria-describedby={saveStateId}
          onClick={() => void save()}
        >
          {changed || daysRefusal !== null ? '儲存設定' : '已儲存'}
        </Button>
      </div>

      {phone && (
        <Section title="手機資料">
          <DeviceData />
        </Section>
      )}

      <Section title="軟體更新">
        <p className="settings-section__note">
          啟動時會自動檢查；也可以手動檢查。更新檔來自 GitHub Releases，並經簽章驗證。
        </p>
        <div>
          <UpdateCheck />
        </div>
      </Section>

      <Section title="匯入舊版（網頁版）案件">
        <LegacyImport opened={section === 'legacy-import'} />
      </Section>
    </div>
  );
}

// A check by hand: says when there is nothing newer, and why a check or an install failed.
function UpdateCheck() {
  const { notify } = useStore();
  const [busy, setBusy] = useState(false);

  const check = async () => {
    setBusy(true);
    try {
      const update = await checkForUpdate();
      if (!update) {
        notify('已是最新版本');
        return;
      }
      if (!window.confirm(`有新版本 v${update.version}，要現在更新並重新啟動嗎？`)) return;
      // On success the program restarts, so nothing after this is ever seen.
      await update.install();
    } catch (error) {
      const message = error instanceof Error ? error.message : '';
      notify(message ? `檢查更新失敗：${message}` : '檢查更新失敗', 'error');
    } finally {
      setBusy(false);
    }
  };

  return (
    <Button disabled={busy} onClick={() => void check()}>
      {busy ? '檢查中…' : '檢查更新'}
    </Button>
  );
}

const messageOf = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : '';

// An import read and previewed, waiting for the user's 匯入: where it comes from, what it would
// do, and how to write it.
type PendingImport = {
  title: string;
  preview: LegacyPreview;
  total: number;
  // What else the preview should say of this kind of import.
  note?: string;
  run: (onProgress: (done: number, total: number) => void) => Promise<LegacyImportResult>;
};

// The native file button speaks the browser's language; ours speaks the user's.
function FileChooser({
  label,
  accept,
  disabled,
  inputRef,
  onFile,
}: {
  label: string;
  accept: string;
  disabled: boolean;
  inputRef?: RefObject<HTMLInputElement | null>;
  onFile: (event: ChangeEvent<HTMLInputElement>) => void;
}) {
  return (
    <div>
      <label
        className={`ui-button ui-button--secondary settings-page__choose${
          disabled ? ' settings-page__choose--disabled' : ''
        }`}
      >
        {label}
        <input
          ref={inputRef}
          className="ui-visually-hidden"
          type="file"
          accept={accept}
          disabled={disabled}
          onChange={onFile}
        />
      </label>
    </div>
  );
}

// The old browser edition's cases (exported by a console line) and a phone's backup: each read
// and previewed, then written only once the user agrees.
function LegacyImport({ opened }: { opened: boolean }) {
  const { repo, notify, previewLegacyImport, importLegacy, previewBackupImport, importBackup } =
    useStore();
  const chooser = useRef<HTMLInputElement>(null);
  // Opened from the empty case list: the section in view and the chooser one key away.
  useEffect(() => {
    const input = chooser.current;
    if (!opened || !input) return;
    input.closest('section')?.scrollIntoView?.({ block: 'start' });
    input.focus({ preventScroll: true });
  }, [opened]);
  const [reading, setReading] = useState(false);
  const [pending, setPending] = useState<PendingImport | null>(null);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const [result, setResult] = useState<LegacyImportResult | null>(null);

  const fail = (error: unknown) => notify(messageOf(error) || '匯入失敗', 'error');

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(legacyExportCommand);
      notify('已複製指令');
    } catch {
      notify('無法複製，請手動選取指令', 'error');
    }
  };

  const pick =
    (read: (file: File) => Promise<PendingImport>) =>
    async (event: ChangeEvent<HTMLInputElement>) => {
      const file = event.target.files?.[0];
      // Cleared, so the same file can be picked again after it is mended.
      event.target.value = '';
      if (!file) return;
      setReading(true);
      try {
        setPending(await read(file));
      } catch (error) {
        fail(error);
      } finally {
        setReading(false);
      }
    };

  const pickLegacy = pick(async (file) => {
    const { plan, preview } = await previewLegacyImport(await file.text());
    return {
      title: '匯入舊版案件',
      preview,
      total: plan.cases.length,
      run: (onProgress) => importLegacy(plan, onProgress),
    };
  });

  const pickBackup = pick(async (file) => {
    const { plan, preview } = await previewBackupImport(new Uint8Array(await file.arrayBuffer()));
    return {
      title: '匯入手機備份',
      preview,
      total: plan.cases.length,
      note: '案件的照片與附件會一起匯入；手機的設定與下單資料庫不會匯入。',
      run: (onProgress) => importBackup(plan, onProgress),
    };
  });

  const start = async () => {
    if (!pending || progress) return;
    setProgress({ done: 0, total: pending.total });
    try {
      const done = await pending.run((count, total) => setProgress({ done: count, total }));
      setResult(done);
      notify(
        `匯入完成：新增客戶 ${done.customersCreated}、新增案件 ${done.casesCreated}、略過 ${done.casesSkipped.length}`,
      );
    } catch (error) {
      fail(error);
    } finally {
      setProgress(null);
      setPending(null);
    }
  };

  const close = () => {
    if (!progress) setPending(null);
  };
  const preview = pending?.preview;
  const nothingNew = preview?.casesToCreate === 0;
  const unavailable = !repo || reading;

  return (
    <>
      <ol className="settings-page__steps">
        <li>
          在舊版網頁按 F12 開「開發者工具」→ Console，貼上下面這行並按 Enter，案件 JSON
          會複製到剪貼簿：
        </li>
        <li className="settings-page__command">
          <Selectable as="code" className="settings-page__command-line">
            {legacyExportCommand}
          </Selectable>
          <Button onClick={() => void copy()}>複製</Button>
        </li>
        <li>
          貼到文字編輯器存成 <code>.json</code>
          ，再用下面的按鈕選擇該檔案。照片不會一起搬，之後從案件頁補加。同名同電話會對到既有客戶，已存在的案號會略過。
        </li>
      </ol>
      <FileChooser
        label="選擇舊版匯出的 JSON 檔…"
        accept=".json,application/json"
        disabled={unavailable}
        inputRef={chooser}
        onFile={(event) => void pickLegacy(event)}
      />
      <p>
        手機版的資料夾可以備份成一個 .zip
        檔；選擇該檔案，案件連同照片與附件一起匯入，客戶與案號的規則同上。
      </p>
      <FileChooser
        label="匯入手機備份（.zip）…"
        accept=".zip,application/zip"
        disabled={unavailable}
        onFile={(event) => void pickBackup(event)}
      />
      {result && result.casesSkipped.length > 0 && (
        <ul className="settings-page__skipped" aria-label="略過的案件">
          {result.casesSkipped.map((skip, i) => (
            // The same number can be skipped twice (twice in the file), so the place keys it.
            // biome-ignore lint/suspicious/noArrayIndexKey: the list is never reordered
            <li key={i}>
              {skip.id}：{skip.reason}
            </li>
          ))}
        </ul>
      )}
      {pending && preview && (
        <Dialog
          title={pending.title}
          onClose={close}
          footer={
            nothingNew ? (
              <DialogCancelButton>關閉</DialogCancelButton>
            ) : (
              <>
                <DialogCancelButton disabled={progress !== null} />
                <Button variant="primary" disabled={progress !== null} onClick={() => void start()}>
                  匯入
                </Button>
              </>
            )
          }
        >
          {nothingNew ? (
            <p>檔案裡沒有可以匯入的新案件。</p>
          ) : (
            <p>
              將新增 {preview.casesToCreate} 件案件、新增客戶 {preview.customersNew}{' '}
              位、對到既有客戶 {preview.customersMatched} 位。
            </p>
          )}
          {pending.note && <p>{pending.note}</p>}
          {preview.skipped.length > 0 && (
            <>
              <p>略過 {preview.skipped.length} 件：</p>
              <ul className="settings-page__skipped" aria-label="將略過的案件">
                {preview.skipped.map((skip, i) => (
                  // biome-ignore lint/suspicious/noArrayIndexKey: the list is never reordered
                  <li key={i}>
                    {skip.id}：{skip.reason}
                  </li>
                ))}
              </ul>
            </>
          )}
          {progress && (
            <p role="status">
              匯入中… {progress.done} / {progress.total}
            </p>
          )}
        </Dialog>
      )}
    </>
  );
}

function StageRow({
  status,
  label,
  hidden,
  onLabel,
  onDone,
  onHidden,
}: {
  status: CaseStatus;
  label: string;
  hidden: boolean;
  onLabel: (text: string) => void;
  onDone: () => void;
  onHidden: (hidden: boolean) => void;
}) {
  const name = caseStatusLabels[status];
  return (
    <>
      <TextInput
        aria-label={`${name}的名稱`}
        placeholder={name}
        value={label}
        onChange={(event) => onLabel(event.target.value)}
        onBlur={onDone}
      />
      <label className="ui-check">
        <input
          type="checkbox"
          aria-label={`隱藏「${name}」`}
          checked={hidden}
          onChange={(event) => onHidden(event.target.checked)}
        />
        隱藏
      </label>
    </>
  );
}
