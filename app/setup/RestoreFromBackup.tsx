// A phone that lost its data, or a new phone, takes its folder back from a backup file instead
// of being set up afresh.
import { type ChangeEvent, useState } from 'react';
import { useStore } from '../../state/AppProvider';

export function RestoreFromBackup({ disabled }: { disabled: boolean }) {
  const { restoreFromBackup } = useStore();
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);

  const pick = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    setProgress({ done: 0, total: 0 });
    try {
      await restoreFromBackup(file, (done, total) => setProgress({ done, total }));
    } catch {
      // Told by the application state; the wizard stays for another try.
    } finally {
      setProgress(null);
    }
  };

  const busy = progress !== null;
  return (
    <div className="wizard__restore">
      <span>已經有備份檔（.zip）？</span>
      <label
        className={`ui-button ui-button--secondary${busy || disabled ? ' wizard__restore--busy' : ''}`}
      >
        {busy
          ? progress.total > 0
            ? `還原中… ${progress.done} / ${progress.total}`
            : '還原中…'
          : '從備份還原…'}
        <input
          className="ui-visually-hidden"
          type="file"
          accept=".zip,application/zip"
          disabled={busy || disabled}
          onChange={(event) => void pick(event)}
        />
      </label>
    </div>
  );
}
