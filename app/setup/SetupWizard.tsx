import { Fragment, useState } from 'react';
import { type CaseStatus, caseStatuses, caseStatusLabels } from '../../core/records';
import { isMobileDevice } from '../../core/storage/data-folder';
import { industryTemplates, templateFor } from '../../core/templates';
import { useStore } from '../../state/AppProvider';
import { Button, Field, Selectable, TextArea, TextInput } from '../../ui';
import { LogoPicker } from './LogoPicker';
import { RestoreFromBackup } from './RestoreFromBackup';
import {
  cleanPrefix,
  listFromText,
  settingsSummary,
  typedLabels,
  wizardSteps,
} from './wizard-rules';
import './setup.css';

type Labels = Partial<Record<CaseStatus, string>>;

// Where the phone build keeps its folder: the browser's own storage, which no file app shows.
export const phoneFolderText =
  '手機版將資料保存在這台裝置上、只有案匣能開啟的資料夾裡（「檔案」App 看不到它）。請定期到「設定 → 手機資料」按「備份資料夾」存一份備份檔；目前不會自動同步桌面資料，備份檔可在桌面版「設定 → 匯入舊版（網頁版）案件」匯入。';

export function SetupWizard({ mobile: mobileDevice = isMobileDevice() }: { mobile?: boolean }) {
  const { desktop, phone, root, chooseRoot, initialize, closeRoot, notify } = useStore();
  const mobile = mobileDevice || phone;
  const [step, setStep] = useState(0);
  const [companyName, setCompanyName] = useState('');
  const [logo, setLogo] = useState<File | null>(null);
  const [trade, setTrade] = useState<string>('curtain');
  const [prefix, setPrefix] = useState('VSC');
  const [labels, setLabels] = useState<Labels>({});
  const [hidden, setHidden] = useState<CaseStatus[]>([]);
  const [staffText, setStaffText] = useState('');
  const [factoryText, setFactoryText] = useState('');
  const [busy, setBusy] = useState(false);
  const [choosing, setChoosing] = useState(false);

  const shown = root ? Math.max(step, 1) : 0;
  const template = templateFor(trade);

  async function choose() {
    setChoosing(true);
    try {
      await chooseRoot();
    } finally {
      setChoosing(false);
    }
  }

  function chooseTemplate(id: string) {
    const chosen = templateFor(id);
    setTrade(chosen.id);
    setLabels({ ...chosen.defaultStatusLabels });
    setHidden([...chosen.defaultHiddenStatuses]);
  }

  function setLabel(status: CaseStatus, text: string) {
    setLabels((current) => {
      const { [status]: _dropped, ...rest } = current;
      return text === '' ? rest : { ...rest, [status]: text };
    });
  }

  function setHiddenStatus(status: CaseStatus, isHidden: boolean) {
    setHidden((current) =>
      isHidden ? [...current, status] : current.filter((other) => other !== status),
    );
  }

  function changeFolder() {
    setStep(0);
    closeRoot();
  }

  async function finish() {
    setBusy(true);
    try {
      await initialize({
        companyName: companyName.trim(),
        industry: trade,
        caseNumberPrefix: prefix || 'VSC',
        logo,
        statusLabels: typedLabels(labels),
        hiddenStatuses: hidden,
        assignees: listFromText(staffText),
        factories: listFromText(factoryText),
      });
    } catch {
      // The notice is already up; the wizard stays as it was, with everything typed.
    } finally {
      setBusy(false);
    }
  }

  const folderLabel =
    desktop || phone ? (mobile ? '使用手機本機資料夾' : '選擇資料夾…') : '以測試模式開始';

  return (
    <div className="wizard">
      <div className="wizard__card">
        <header className="wizard__header">
          <h1 className="wizard__title">案匣</h1>
          <p className="wizard__tagline">
            客戶、案件、丈量、下單、安裝，全部存在你自己的資料夾裡。
          </p>
        </header>

        {!desktop && !phone && (
          <p className="wizard__warning" role="note">
            目前在瀏覽器裡執行，沒有檔案系統：資料只會存在記憶體，重新整理就消失。正式使用請開桌面版。
          </p>
        )}

        <ol className="wizard__steps" aria-label="設定步驟">
          {wizardSteps.map((name, index) => {
            const place = index === shown ? 'current' : index < shown ? 'done' : 'later';
            return (
              <li
                key={name}
                className={`wizard__step wizard__step--${place}`}
                aria-current={place === 'current' ? 'step' : undefined}
              >
                {index > 0 && (
                  <span className="wizard__step-dash" aria-hidden="true">
                    —
                  </span>
                )}
                <span className="wizard__step-number">{index + 1}</span>
                <span className="wizard__step-name">{name}</span>
              </li>
            );
          })}
        </ol>

        <div className="wizard__body">
          {shown === 0 && (
            <section className="wizard__section">
              <p>
                {phone
                  ? phoneFolderText
                  : mobile
                    ? '手機版將資料保存於本機『檔案 → 我的 iPhone／iPad → 案匣』。請定期備份此資料夾，目前不會自動同步桌面資料。'
                    : '選擇存放資料的資料夾。建議放在 NAS、iCloud 或 Dropbox 同步的位置，多台電腦就能共用；之後備份只要複製整個資料夾。'}
              </p>
              <p className="wizard__hint">若選到已經初始化過的資料夾，會直接開啟，不會重做設定。</p>
              <Button variant="primary" onClick={choose} disabled={choosing}>
                {folderLabel}
              </Button>
            </section>
          )}

          {shown === 1 && (
            <section className="wizard__section">
              <Selectable as="div" breakAnywhere className="wizard__path">
                {root}
              </Selectable>
              {phone && <RestoreFromBackup disabled={busy} />}
              <Field label="公司名稱" hint="會顯示在側欄與日後的列印文件上">
                <TextInput
                  value={companyName}
                  placeholder="例：沃莎設計"
                  autoFocus
                  onChange={(event) => setCompanyName(event.target.value)}
                />
              </Field>
              <Field
                label="案號前綴"
                hint="案號會是「前綴-日期-流水號」，例如 VSC-20260919-0001；只能英數"
              >
                <TextInput
                  value={prefix}
                  onChange={(event) => setPrefix(cleanPrefix(event.target.value))}
                />
              </Field>
              <Field group label="Logo（選填，PNG）" hint="會存成資料夾裡的 logo.png">
                <LogoPicker
                  file={logo}
                  onChange={setLogo}
                  onRefused={(message) => notify(message, 'error')}
                />
              </Field>
            </section>
          )}

          {shown === 2 && (
            <section className="wizard__section">
              <p>
                你是哪一行？這決定案件裡「項目」的欄位與預設階段名稱，之後在設定頁可以改階段名稱。
              </p>
              <div className="wizard__templates">
                {industryTemplates.map((candidate) => (
                  <button
                    key={candidate.id}
                    type="button"
                    className={
                      candidate.id === template.id
                        ? 'wizard__template wizard__template--chosen'
                        : 'wizard__template'
                    }
                    aria-pressed={candidate.id === template.id}
                    onClick={() => chooseTemplate(candidate.id)}
                  >
                    <strong>{candidate.name}</strong>
                    <span>{candidate.description}</span>
                  </button>
                ))}
              </div>
            </section>
          )}

          {shown === 3 && (
            <section className="wizard__section">
              <p>
                案件會經過這些階段。可以改名（留空用預設），用不到的勾「隱藏」，之後在設定頁都能再改。
              </p>
              <div className="wizard__stages">
                {caseStatuses.map((status) => (
                  <Fragment key={status}>
                    <TextInput
                      aria-label={caseStatusLabels[status]}
                      placeholder={caseStatusLabels[status]}
                      value={labels[status] ?? ''}
                      onChange={(event) => setLabel(status, event.target.value)}
                    />
                    <label className="wizard__hide">
                      <input
                        type="checkbox"
                        checked={hidden.includes(status)}
                        onChange={(event) => setHiddenStatus(status, event.target.checked)}
                      />
                      隱藏
                    </label>
                  </Fragment>
                ))}
              </div>
            </section>
          )}

          {shown === 4 && (
            <section className="wizard__section">
              <Field label="負責人（每行一位）" hint="建案件時可從清單選；留空則手動輸入">
                <TextArea
                  className="wizard__list"
                  value={staffText}
                  placeholder={'例：\n小林\n阿豪'}
                  onChange={(event) => setStaffText(event.target.value)}
                />
              </Field>
              <Field label="常用工廠（每行一間）" hint="下單時可從清單選">
                <TextArea
                  className="wizard__list"
                  value={factoryText}
                  placeholder={'例：\n大同窗簾\n永昌布業'}
                  onChange={(event) => setFactoryText(event.target.value)}
                />
              </Field>
            </section>
          )}

          {shown === 5 && (
            <section className="wizard__section">
              <p>
                確認後會在{' '}
                <Selectable as="code" breakAnywhere>
                  {root}
                </Selectable>{' '}
                建立：
              </p>
              <ul className="wizard__summary">
                <li>
                  {settingsSummary({
                    companyName,
                    templateName: template.name,
                    hasLogo: logo !== null,
                    statusLabels: labels,
                    hiddenStatuses: hidden,
                    staffText,
                    factoryText,
                  })}
                </li>
                <li>customers.json（空）</li>
                <li>cases/（空）</li>
              </ul>
              <p className="wizard__hint">舊版網頁的案件可在「設定」頁匯入。</p>
            </section>
          )}
        </div>

        {(root || shown >= 1) && (
          <footer className="wizard__footer">
            <div>
              {root && (
                <Button variant="ghost" onClick={changeFolder} disabled={busy}>
                  換一個資料夾
                </Button>
              )}
            </div>
            {shown >= 1 && (
              <div className="wizard__moves">
                {shown >= 2 && (
                  <Button onClick={() => setStep(shown - 1)} disabled={busy}>
                    上一步
                  </Button>
                )}
                {shown <= 4 ? (
                  <Button
                    variant="primary"
                    disabled={shown === 1 && companyName.trim() === ''}
                    onClick={() => setStep(shown + 1)}
                  >
                    下一步
                  </Button>
                ) : (
                  <Button variant="primary" disabled={busy} onClick={finish}>
                    建立並開始使用
                  </Button>
                )}
              </div>
            )}
          </footer>
        )}
      </div>
    </div>
  );
}
