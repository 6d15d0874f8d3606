import { useRef, useState } from 'react';
import { type CaseRecord, caseQuotes, nowStamp, type PhotoCategory } from '../../core/records';
import { placesOf, reinsert } from '../../core/reinsert';
import { useStore } from '../../state/AppProvider';
import { useUndoOffers } from '../../state/use-undo-offers';
import type { CaseTabProps } from '../editor/tab-props';
import { AttachmentsSection } from './AttachmentsSection';
import {
  newAttachment,
  newPhoto,
  photoFileName,
  signaturePaths,
  withoutPhoto,
  withPhotoRestored,
  withPhotosAdded,
} from './file-rules';
import { measurePhoto } from './measure-photo';
import { PhotosSection } from './PhotosSection';
import { scaleDownPhoto } from './scale-photo';
import './files.css';

const baseName = (path: string) => path.slice(path.lastIndexOf('/') + 1);

const messageOf = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : '';

// Fields to store, made from the working copy as it is once the files are in the folder.
type Change = () => Partial<CaseRecord>;
type Progress = { done: number; total: number };

// Unlike the other tabs, this one stores the case after every change of files: a file in the
// folder must be listed by the stored case, and a listed file must still be there.
export function FilesTab({ draft, entry, template, repo, storeNow }: CaseTabProps) {
  const { notify, root, phone } = useStore();
  const offerUndo = useUndoOffers();
  const [progress, setProgress] = useState<Progress | null>(null);
  const latest = useRef(draft);
  latest.current = draft;
  const folder = entry.folder;
  const isBusy = progress !== null;

  // Writes each file in the order chosen and stores the case once all are in; a file that cannot
  // be written stops the rest, and what was written before it stays in the folder unlisted.
  // `prepare` gives the file as it is to be stored.
  async function add<T>(
    files: File[],
    write: (file: File, bytes: Uint8Array) => Promise<T>,
    change: (entries: T[]) => Change,
    prepare?: (file: File) => Promise<File>,
  ) {
    setProgress({ done: 0, total: files.length });
    try {
      const entries: T[] = [];
      for (const file of files) {
        try {
          const stored = prepare ? await prepare(file) : file;
          entries.push(await write(stored, new Uint8Array(await stored.arrayBuffer())));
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
  // A file whose removal fails after that is only left over, and nothing shows it any more. Its
  // bytes are kept for a few seconds, so that 復原 writes it back and lists it again.
  async function remove(
    subfolder: 'photos' | 'attachments',
    fileName: string,
    relativePath: string,
    change: Change,
    restore: (path: string) => Partial<CaseRecord> | null,
  ) {
    setProgress({ done: 0, total: 1 });
    try {
      // Null for a file already gone: 復原 then lists the entry alone, as it was.
      let bytes: Uint8Array | null = null;
      let undoable = true;
      try {
        bytes = await repo.readCaseFile(folder, relativePath);
      } catch {
        // Too large to hold, or unreadable: there would be no way back, so ask.
        if (!window.confirm(`「${fileName}」刪除後無法復原。確定刪除？`)) return;
        undoable = false;
      }
      if (!(await storeNow(change()))) return;
      await repo.removeCaseFile(folder, relativePath).catch(() => {});
      const label = `已刪除${subfolder === 'photos' ? '照片' : '附件'}「${fileName}」`;
      const undo = async () => {
        if (!restore(relativePath)) throw new Error(`原本的${template.itemLabel}已不在案件裡`);
        const path = bytes
          ? await repo.writeCaseFile(folder, subfolder, baseName(relativePath), bytes)
          : relativePath;
        const fields = restore(path);
        if (!fields || !(await storeNow(fields))) {
          if (bytes) await repo.removeCaseFile(folder, path).catch(() => {});
        }
      };
      if (undoable) offerUndo(label, undo);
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
      phone ? (file) => scaleDownPhoto(file) : undefined,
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
        onRemove={(photo) => {
          const item = latest.current.windows.find((candidate) =>
            candidate.photos.some((p) => p.id === photo.id),
          );
          const place = item && placesOf(item.photos, (p) => p.id === photo.id)[0];
          void remove(
            'photos',
            photo.fileName,
            photo.relativePath,
            () => ({ windows: withoutPhoto(latest.current.windows, photo.id) }),
            (path) => {
              if (!item || !place) return null;
              const windows = withPhotoRestored(latest.current.windows, item.id, {
                ...place,
                value: { ...place.value, relativePath: path },
              });
              return windows && { windows };
            },
          );
        }}
      />
      <AttachmentsSection
        attachments={draft.attachments}
        folder={folder}
        repo={repo}
        root={root ?? ''}
        isBusy={isBusy}
        onAdd={addAttachments}
        signatures={signaturePaths(caseQuotes(draft))}
        onRemove={(attachment) => {
          const place = placesOf(latest.current.attachments, (a) => a.id === attachment.id);
          void remove(
            'attachments',
            attachment.fileName,
            attachment.relativePath,
            () => ({
              attachments: latest.current.attachments.filter((a) => a.id !== attachment.id),
            }),
            (path) => ({
              attachments: reinsert(
                latest.current.attachments,
                place.map((p) => ({
                  ...p,
                  value: { ...p.value, relativePath: path },
                })),
              ),
            }),
          );
        }}
      />
    </div>
  );
}
