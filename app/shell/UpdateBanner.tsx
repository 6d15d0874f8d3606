import { useEffect, useState } from 'react';
import { type AvailableUpdate, checkForUpdate } from '../../platform/updater';
import { Button } from '../../ui';

// Long enough that the check never competes with opening the folder.
const updateCheckDelay = 3000;

// Offers a newer version across the top of the main window. Put off, it stays away until the
// folder is opened again or the program restarts.
export function UpdateBanner() {
  const [update, setUpdate] = useState<AvailableUpdate | null>(null);
  const [putOff, setPutOff] = useState(false);
  const [percent, setPercent] = useState<number | null>(null);

  useEffect(() => {
    let gone = false;
    const timer = setTimeout(() => {
      checkForUpdate().then(
        (found) => {
          if (!gone) setUpdate(found);
        },
        () => {
          // Offline or refused: nothing to offer; a check from the settings page says why.
        },
      );
    }, updateCheckDelay);
    return () => {
      gone = true;
      clearTimeout(timer);
    };
  }, []);

  if (!update || putOff) return null;

  const installNow = async () => {
    setPercent(0);
    try {
      await update.install(setPercent);
    } catch {
      // The buttons coming back are the answer: the user may try again or put it off.
      setPercent(null);
    }
  };

  return (
    <section className="update-banner" aria-label="有新版本">
      <p className="update-banner__text">
        有新版本 <strong>v{update.version}</strong> 可以更新。
      </p>
      {percent === null ? (
        <div className="update-banner__actions">
          <Button variant="primary" onClick={() => void installNow()}>
            立即更新並重新啟動
          </Button>
          <Button onClick={() => setPutOff(true)}>稍後</Button>
        </div>
      ) : (
        <p className="update-banner__progress" role="status">
          下載中… {percent}%
        </p>
      )}
    </section>
  );
}
