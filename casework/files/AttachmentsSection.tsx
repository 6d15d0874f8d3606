import { useId } from 'react';
import type { CaseAttachment } from '../../core/records';
import type { CaseRepository } from '../../core/repository';
import { caseFilePath } from '../../platform/case-files';
import { downloadFile } from '../../platform/hand-over';
import { isDesktop } from '../../platform/host';
import { openPath } from '../../platform/opener';
import { useStore } from '../../state/AppProvider';
import { Button, EmptyState, Selectable, shortDate } from '../../ui';
import { FilePicker } from './FilePicker';
import { sizeInKb } from './file-rules';

const messageOf = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : '';

export function AttachmentsSection({
  attachments,
  folder,
  repo,
  root,
  isBusy,
  signatures,
  onAdd,
  onRemove,
}: {
  attachments: CaseAttachment[];
  // Signature pictures of signed quotes, by path, with the quote's number: never deleted here.
  signatures: ReadonlyMap<string, string>;
  folder: string;
  repo: CaseRepository;
  root: string;
  isBusy: boolean;
  onAdd: (files: File[]) => void;
  // At once: the notice offers 復原.
  onRemove: (attachment: CaseAttachment) => void;
}) {
  const { notify } = useStore();
  const headingId = useId();

  const open = async (attachment: CaseAttachment) => {
    try {
      if (isDesktop()) {
        await openPath(caseFilePath(root, folder, attachment.relativePath));
        return;
      }
      const bytes = await repo.readCaseFile(folder, attachment.relativePath);
      // A plain browser has no other program to hand the file to: it saves a copy instead.
      if (bytes) downloadFile(bytes, attachment.fileName, attachment.mimeType);
      else notify(`找不到檔案 ${attachment.relativePath}`, 'error');
    } catch (error) {
      notify(messageOf(error) || `無法開啟「${attachment.fileName}」`, 'error');
    }
  };

  return (
    <section className="files__section" aria-labelledby={headingId}>
      <div className="files__controls files__controls--heading">
        <h3 id={headingId} className="files__heading">
          附件
        </h3>
        <div className="files__controls-end">
          <FilePicker label="＋ 加入附件" disabled={isBusy} onPick={onAdd} />
        </div>
      </div>

      {attachments.length === 0 ? (
        <EmptyState>尚無附件（報價單、合約、圖面…），會存進 attachments/。</EmptyState>
      ) : (
        <ul className="files__attachments" aria-label="附件清單">
          {attachments.map((attachment) => (
            <li key={attachment.id} className="files__attachment">
              <div className="files__attachment-main">
                <div className="files__attachment-name">{attachment.fileName}</div>
                <small className="files__attachment-detail">
                  {sizeInKb(attachment.size)} KB · {shortDate(attachment.createdAt)}
                </small>
              </div>
              <Selectable as="code" breakAnywhere className="files__path">
                {attachment.relativePath}
              </Selectable>
              <div className="files__attachment-actions">
                <Button variant="ghost" onClick={() => void open(attachment)}>
                  開啟
                </Button>
                {signatures.has(attachment.relativePath) ? (
                  <small className="files__kept">
                    {signatures.get(attachment.relativePath)} 的簽名，隨報價保存，不能刪除
                  </small>
                ) : (
                  <Button variant="danger" disabled={isBusy} onClick={() => onRemove(attachment)}>
                    刪除
                  </Button>
                )}
              </div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
