import type { MouseEvent, ReactNode } from 'react';
import { openExternal } from '../../platform/opener';
import { Button } from '../../ui/Button';
import { Selectable } from '../../ui/Selectable';
import { appVersion } from '../version';
import { supportContacts } from './support-contacts';
import './help.css';

type HelpPageProps = {
  root: string | null;
  onError?: (message: string) => void;
};

const STEPS = [
  {
    title: '建立客戶與案件',
    text: '「案件」→「＋ 新增案件」。客戶可以在同一個視窗裡新建；案號會自動編號。',
  },
  {
    title: '登錄項目',
    text: '案件的「項目」分頁逐一登錄窗戶（或工項）：空間、尺寸、類型。窗簾模板會自動展開下單清單。',
  },
  {
    title: '建立下單資料庫',
    text: '窗簾模板可在側欄「下單資料庫」建立常用工廠、品牌、系列、品號、色號與下單規格；案件的「進度與下單」可直接選用並保留當時的品項資料。',
  },
  {
    title: '報價與簽名',
    text: '「報價」分頁從項目預填品項，填單價後列印 PDF 或當面簽名；啟用線上簽署後可產生 LINE 連結讓客戶手機簽。',
  },
  {
    title: '追蹤進度',
    text: '「進度與下單」記錄丈量、工廠、安裝日期與下單勾選；日期旁的 📅 可加入系統行事曆；「行程」頁彙整所有未完成的日期。',
  },
  {
    title: '照片與附件',
    text: '丈量照片、報價單、合約直接放進案件，檔案存在案件資料夾的 photos/ 與 attachments/。',
  },
];

export function HelpPage({ root, onError }: HelpPageProps) {
  const { lineName, lineUrl, email } = supportContacts;
  const mailUrl = `mailto:${email}`;

  async function open(url: string) {
    try {
      await openExternal(url);
    } catch (error) {
      if (onError) onError('無法開啟連結');
      // Without a notice to show it, at least leave a trace rather than fail silently.
      else console.error(error);
    }
  }

  // Inside the host a new-window link would also be opened by the bridge's own click handler;
  // taking the click here keeps it to one open, and gives a plain browser the same path.
  function openLink(url: string) {
    return (event: MouseEvent<HTMLAnchorElement>) => {
      event.preventDefault();
      void open(url);
    };
  }

  return (
    <div className="help-page">
      <HelpSection id="help-start" title="快速上手">
        <ol className="help-steps">
          {STEPS.map((step) => (
            <li key={step.title} className="help-steps__item">
              <strong className="help-steps__title">{step.title}</strong>
              <span className="help-steps__text">{step.text}</span>
            </li>
          ))}
        </ol>
      </HelpSection>

      <HelpSection id="help-backup" title="備份與多台電腦">
        <p>
          所有資料都在這個資料夾：
          {root ? (
            <Selectable as="code" className="help-page__path" breakAnywhere>
              {root}
            </Selectable>
          ) : (
            '—'
          )}
        </p>
        <ul className="help-list">
          <li>
            <strong>備份</strong>
            ：複製整個資料夾即可（或放在 NAS／iCloud／Dropbox 同步的位置，自動備份）。
          </li>
          <li>
            <strong>多台電腦</strong>
            ：每台都在啟動時選同一個同步資料夾。兩台同時改同一個案件時，程式會提示重新載入，不會互相覆蓋。
          </li>
          <li>
            <strong>搬家</strong>
            ：把資料夾複製到新電腦，啟動時選它，設定、客戶、案件、照片全部跟著走。
          </li>
        </ul>
      </HelpSection>

      <HelpSection id="help-privacy" title="隱私">
        <ul className="help-list">
          <li>程式不需要帳號，資料只存在你選的資料夾，不會上傳到我們的伺服器。</li>
          <li>
            只有兩個情況會連網：<strong>檢查更新</strong>（只傳版本號），以及你在設定頁
            <strong>啟用線上簽署</strong>
            後產生 LINE 連結（上傳那一份報價的內容，連結 14 天有效，簽署資料保留 90 天後刪除）。
          </li>
          <li>不蒐集使用行為、不放追蹤碼。</li>
        </ul>
      </HelpSection>

      <HelpSection id="help-mobile" title="手機與雲端版">
        <ul className="help-list">
          <li>
            <strong>現在手機能做的</strong>
            ：客戶用 LINE 連結在手機簽報價單；丈量、安裝日期按 📅 加進手機行事曆。
          </li>
          <li>
            <strong>規劃中的雲端版</strong>
            ：iOS 與 Android 手機
            App、多人即時同步，以及全業界共用的工廠、產品規格與材料價格資料庫；現在的資料夾之後可以整個搬進去繼續用。
          </li>
          <li>
            <strong>搶先登記</strong>
            ：有興趣的話，歡迎透過下方的 LINE 留言登記，開放時第一時間通知你。
          </li>
        </ul>
      </HelpSection>

      <HelpSection id="help-support" title="聯絡與支援">
        <p>
          LINE：
          <a href={lineUrl} target="_blank" rel="noreferrer" onClick={openLink(lineUrl)}>
            {lineName}
          </a>
          （安裝協助、功能建議、問題回報）
        </p>
        <p>
          Email：
          <a href={mailUrl} onClick={openLink(mailUrl)}>
            {email}
          </a>
        </p>
        <p className="help-page__version">案匣 v{appVersion()}</p>
        <Button variant="primary" onClick={() => void open(lineUrl)}>
          用 LINE 聯絡
        </Button>
      </HelpSection>
    </div>
  );
}

function HelpSection({ id, title, children }: { id: string; title: string; children: ReactNode }) {
  return (
    <section className="help-section" aria-labelledby={id}>
      <h2 id={id} className="help-section__title">
        {title}
      </h2>
      {children}
    </section>
  );
}
