import { useRef, useState } from 'react';
import { type CaseRecord, nowStamp, type PhotoCategory } from '../../core/records';
import { useStore } from '../../state/AppProvider';
import type { CaseTabProps } from '../editor/tab-props';
import { AttachmentsSection } from './AttachmentsSection';
import {
  newAttachment,
  newPhoto,
  photoFileName,
  withoutPhoto,
  withPhotosAdded,
} from './file-rules';
import { measurePhoto } from './measure-photo';
import { PhotosSection } from './PhotosSection';
import './files.css';

const messageOf = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : '';

// Fields to store, made from the working copy as it is once the files are in the folder.
type Change = () => Partial<CaseRecord>;
type Progress = { done: number; total: number };

// Unlike the other tabs, this one stores the case after every change of files: a file in the
// folder must be listed by the stored case, and a listed file must still be there.
export function FilesTab({ draft, entry, template, repo, storeNow }: CaseTabProps) {
  const { notify, root } = useStore();
  const [progress, setProgress] = useState<Progress | null>(null);
  const latest = useRef(draft);
  latest.current = draft;
  const folder = entry.folder;
  const isBusy = progress !== null;

  // Writes each file in the order chosen and stores the case once all are in; a file that cannot
  // be written stops the rest, and what was written before it stays in the folder unlisted.
  async function add<T>(
    files: File[],
    write: (file: File, bytes: Uint8Array) => Promise<T>,
    change: (entries: T[]) => Change,
  ) {
    setProgress({ done: 0, total: files.length });
    try {
      const entries: T[] = [];
      for (const file of files) {
        try {
          entries.push(await write(file, new Uint8Array(await file.arrayBuffer())));
        } catch (error) {
          const reason = messageOf(error);
          notify(`無法存入「${file.name}」${reason ? `：${reason}` : ''}`, 'error', {
            lasting: true,
          });
          return;
        }
        setProgress({ done: entries.length, total: files.length });
      }
      await storeNow(change(entries)());
    } finally {
      setProgress(null);
    }
  }

  // The case stops listing the file before the file goes: a refused save leaves both in place.
  // A file whose removal fails after that is only left over, and nothing shows it any more.
  async function remove(change: Change, relativePath: string) {
    setProgress({ done: 0, total: 1 });
    try {
      if (await storeNow(change())) await repo.removeCaseFile(folder, relativePath).catch(() => {});
    } finally {
      setProgress(null);
    }
  }

  const addPhotos = (files: File[], itemId: string | undefined, category: PhotoCategory) => {
    if (files.length === 0) return;
    const item = latest.current.windows.find((candidate) => candidate.id === itemId);
    if (!item) {
      notify(`請先在「${template.itemLabel}」分頁登錄${template.itemLabel}`, 'error');
      return;
    }
    void add(
      files,
      async (file, bytes) => {
        const wanted = photoFileName(item.code, category, file.name);
        const relativePath = await repo.writeCaseFile(folder, 'photos', wanted, bytes);
        const size = await measurePhoto(bytes, file.type);
        return newPhoto(file, relativePath, category, size, nowStamp());
      },
      (photos) => () => ({ windows: withPhotosAdded(latest.current.windows, item.id, photos) }),
    );
  };

  const addAttachments = (files: File[]) => {
    if (files.length === 0) return;
    void add(
      files,
      async (file, bytes) => {
        const relativePath = await repo.writeCaseFile(folder, 'attachments', file.name, bytes);
        return newAttachment(file, relativePath, nowStamp());
      },
      (attachments) => () => ({ attachments: [...latest.current.attachments, ...attachments] }),
    );
  };

  return (
    <div className="files">
      {progress && (
        <p className="files__progress" role="status">
          處理檔案中… {progress.total > 1 ? `${progress.done}／${progress.total}` : ''}
        </p>
      )}
      <PhotosSection
        windows={draft.windows}
        folder={folder}
        repo={repo}
        root={root ?? ''}
        template={template}
        isBusy={isBusy}
        onAdd={addPhotos}
        onRemove={(photo) =>
          void remove(
            () => ({ windows: withoutPhoto(latest.current.windows, photo.id) }),
            photo.relativePath,
          )
        }
      />
      <AttachmentsSection
        attachments={draft.attachments}
        folder={folder}
        repo={repo}
        root={root ?? ''}
        isBusy={isBusy}
        onAdd={addAttachments}
        onRemove={(attachment) =>
          remove(
            () => ({
              attachments: latest.current.attachments.filter((a) => a.id !== attachment.id),
            }),
            attachment.relativePath,
          )
        }
      />
    </div>
  );
}
