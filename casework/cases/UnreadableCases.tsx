import { caseFolderPath } from '../../platform/case-files';
import { openPath } from '../../platform/opener';
import { useStore } from '../../state/AppProvider';
import { Badge, Button, Selectable } from '../../ui';

const messageOf = (error: unknown) => (error instanceof Error ? error.message : '');

// Cases whose case.json cannot be read (half synced, edited by hand). They are set aside, never
// written over, so the rest of the list works; the file is named so that someone can mend it.
export function UnreadableCases() {
  const { unreadableCases, root, desktop, notify } = useStore();
  if (unreadableCases.length === 0) return null;

  async function show(folder: string) {
    // Set-aside cases come only with an open folder.
    if (root === null) return;
    try {
      await openPath(caseFolderPath(root, folder));
    } catch (error) {
      notify(messageOf(error) || '無法開啟資料夾位置', 'error');
    }
  }

  return (
    <ul className="case-list__unreadable" aria-label="無法讀取的案件">
      {unreadableCases.map(({ folder, path, message, detail }) => (
        <li key={folder} className="case-list__unreadable-row">
          <Badge tone="red">無法讀取</Badge>
          <div className="case-list__unreadable-text">
            <strong>{folder}</strong>
            <Selectable as="code" breakAnywhere>
              {path}
            </Selectable>
            <span>
              {message}
              {detail && `（${detail}）`}
            </span>
          </div>
          {desktop && (
            <Button onClick={() => show(folder)} aria-label={`顯示 ${folder} 的檔案`}>
              顯示檔案
            </Button>
          )}
        </li>
      ))}
    </ul>
  );
}
