import { useStore } from '../../state/AppProvider';
import { Button, Selectable } from '../../ui';
import './setup.css';
import { useAttempt } from './use-attempt';

// Shown instead of the wizard when the folder asked for is not there: a network drive that is
// not mounted must not be taken for an empty folder and set up afresh.
export function MissingFolder() {
  const { missingRoot, openRoot, chooseRoot } = useStore();
  const { busy, attempt } = useAttempt();

  if (!missingRoot) return null;
  return (
    <div className="wizard">
      <section className="wizard__card" aria-labelledby="missing-folder-title">
        <h1 id="missing-folder-title" className="wizard__title">
          案匣
        </h1>
        <p className="missing-folder__message" role="alert">
          找不到資料夾，請確認磁碟或網路磁碟機已連線：
          <Selectable as="code" breakAnywhere>
            {missingRoot}
          </Selectable>
        </p>
        <p className="wizard__hint">連上之後按「重試」；資料夾搬走了，就選它現在的位置。</p>
        <div className="missing-folder__actions">
          <Button
            variant="primary"
            disabled={busy}
            onClick={() => attempt(() => openRoot(missingRoot))}
          >
            重試
          </Button>
          <Button disabled={busy} onClick={() => attempt(chooseRoot)}>
            換一個資料夾
          </Button>
        </div>
      </section>
    </div>
  );
}
