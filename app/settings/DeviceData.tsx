// The phone build's own folder: whether the browser keeps it, how much room it takes, and the
// backup that is its only copy anywhere else.
import { useEffect, useState } from 'react';
import {
  askToKeepDeviceData,
  byteSize,
  type DeviceStorageStatus,
  deviceStorageStatus,
} from '../../platform/device-storage';
import { shareOrDownload } from '../../platform/hand-over';
import { useStore } from '../../state/AppProvider';
import { Button } from '../../ui';

const messageOf = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : '';

function keptText(persisted: boolean | null): string {
  if (persisted === true) return '瀏覽器已同意保留這些資料，不會因為空間不足自動清除。';
  if (persisted === false)
    return '瀏覽器尚未同意保留這些資料：手機空間不足時可能被清除，請加入主畫面並定期備份。';
  return '這個瀏覽器沒有說明是否會保留資料，請定期備份。';
}

const where =
  '資料存在這台裝置上、只有案匣能開啟的資料夾裡，「檔案」App 看不到它。備份檔（.zip）含所有案件、照片與附件，可存到「檔案」、傳到電腦，或在桌面版「設定 → 匯入舊版（網頁版）案件」匯入。';

export function DeviceData() {
  const { backupFolder, notify } = useStore();
  const [status, setStatus] = useState<DeviceStorageStatus | null>(null);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);

  useEffect(() => {
    let isCurrent = true;
    void deviceStorageStatus().then((found) => {
      if (isCurrent) setStatus(found);
    });
    return () => {
      isCurrent = false;
    };
  }, []);

  const askToKeep = async () => {
    const kept = await askToKeepDeviceData();
    setStatus(await deviceStorageStatus());
    if (!kept) notify('瀏覽器沒有同意，請把案匣加入主畫面後再試一次', 'error');
  };

  const backUp = async () => {
    setProgress({ done: 0, total: 0 });
    try {
      const { bytes, fileName } = await backupFolder((done, total) => setProgress({ done, total }));
      const handed = await shareOrDownload(bytes, fileName, 'application/zip');
      if (handed !== 'cancelled')
        notify(`已產生備份檔「${fileName}」（${byteSize(bytes.length)}）`);
    } catch (error) {
      const reason = messageOf(error);
      notify(reason ? `備份失敗：${reason}` : '備份失敗', 'error');
    } finally {
      setProgress(null);
    }
  };

  return (
    <>
      <p className="settings-section__note">{where}</p>
      <p className="settings-section__note" aria-live="polite">
        {status === null ? '讀取中…' : keptText(status.persisted)}
      </p>
      {status?.usage != null && (
        <p className="settings-section__note">
          已使用 {byteSize(status.usage)}
          {status.quota != null && `，可用上限約 ${byteSize(status.quota)}`}。
        </p>
      )}
      <div className="settings-page__actions">
        <Button variant="primary" disabled={progress !== null} onClick={() => void backUp()}>
          {progress === null
            ? '備份資料夾'
            : progress.total > 0
              ? `備份中… ${progress.done} / ${progress.total}`
              : '備份中…'}
        </Button>
        {status?.persisted === false && (
          <Button onClick={() => void askToKeep()}>要求瀏覽器保留資料</Button>
        )}
      </div>
      <p className="settings-section__note">新版本由瀏覽器在背景下載，下次開啟案匣時自動換上。</p>
    </>
  );
}
