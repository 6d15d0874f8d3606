import { openPath } from '../../platform/opener';
import { useStore } from '../../state/AppProvider';
import { Button, Selectable } from '../../ui';
import './setup.css';
import { useAttempt } from './use-attempt';

// Shown instead of the wizard when a document the whole folder depends on cannot be read (half
// synced, edited by hand): setting the folder up afresh would write over the shop's settings or
// customers, so nothing is opened or written until the file is mended.
export function BrokenDocument() {
  const { brokenDocument, openRoot, chooseRoot, notify } = useStore();
  const { busy, attempt } = useAttempt();

  if (!brokenDocument) return null;
  const { root, file, message } = brokenDocument;

  async function showFolder() {
    try {
      await openPath(root);
    } catch (error) {
      notify(
        error instanceof Error && error.message ? error.message : '無法開啟資料夾位置',
        'error',
      );
    }
  }

  return (
    <div className="wizard">
      <section className="wizard__card" aria-labelledby="broken-document-title">
        <h1 id="broken-document-title" className="wizard__title">
          案匣
        </h1>
        <div className="missing-folder__message" role="alert">
          <p className="broken-document__lead">
            無法讀取資料夾中的 <Selectable as="code">{file}</Selectable>，資料夾暫時無法開啟。
          </p>
          <p className="broken-document__reason">{message}</p>
          <Selectable as="code" breakAnywhere>
            {root}
          </Selectable>
        </div>
        <p className="wizard__hint">
          多半是雲端同步還沒完成，等同步完成後按「重試」；若是被手動改壞，請用備份或同步軟體的舊版本換回這個檔案。程式不會覆寫它。
        </p>
        <div className="missing-folder__actions">
          <Button variant="primary" disabled={busy} onClick={() => attempt(() => openRoot(root))}>
            重試
          </Button>
          <Button disabled={busy} onClick={showFolder}>
            開啟資料夾位置
          </Button>
          <Button disabled={busy} onClick={() => attempt(chooseRoot)}>
            換一個資料夾
          </Button>
        </div>
      </section>
    </div>
  );
}
