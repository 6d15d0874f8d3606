import { useId, useState } from 'react';
import {
  type CasePhoto,
  type CaseWindow,
  type PhotoCategory,
  photoCategories,
  photoCategoryLabels,
} from '../../core/records';
import type { CaseRepository } from '../../core/repository';
import type { IndustryTemplate } from '../../core/templates';
import { Button, EmptyState, Field, releaseImagesOnLeave, Select } from '../../ui';
import { FilePicker } from './FilePicker';
import { itemChoiceLabel, type PlacedPhoto, placedPhotos } from './file-rules';
import { PhotoViewer } from './PhotoViewer';
import { usePhotoImages } from './use-photo-images';

const captionOf = ({ item, photo }: PlacedPhoto) =>
  `${item.code}｜${photoCategoryLabels[photo.category] ?? photo.category}`;

export function PhotosSection({
  windows,
  folder,
  repo,
  root,
  template,
  isBusy,
  onAdd,
  onRemove,
}: {
  windows: CaseWindow[];
  folder: string;
  repo: CaseRepository;
  root: string;
  template: IndustryTemplate;
  isBusy: boolean;
  onAdd: (files: File[], itemId: string | undefined, category: PhotoCategory) => void;
  onRemove: (photo: CasePhoto) => void;
}) {
  const headingId = useId();
  const [chosenItemId, setChosenItemId] = useState(() => windows[0]?.id);
  const [category, setCategory] = useState<PhotoCategory>('front');
  // Frames whose file could not be shown stay grey rather than show a broken picture.
  const [unreadable, setUnreadable] = useState<ReadonlySet<string>>(() => new Set());
  const [viewing, setViewing] = useState<PlacedPhoto | null>(null);
  const placed = placedPhotos(windows);
  const images = usePhotoImages(
    placed.map(({ photo }) => photo),
    folder,
    repo,
    root,
    viewing?.photo ?? null,
  );
  // An item that has gone meanwhile (a newer stored case) gives way to the first one.
  const itemId = windows.some((item) => item.id === chosenItemId) ? chosenItemId : windows[0]?.id;
  const viewed = viewing && images.full(viewing.photo);

  return (
    <section className="files__section" aria-labelledby={headingId}>
      <h3 id={headingId} className="files__heading">
        {template.itemLabel}照片
      </h3>
      <div className="files__controls">
        <Field label={template.itemLabel}>
          <Select value={itemId ?? ''} onChange={(event) => setChosenItemId(event.target.value)}>
            {windows.map((item) => (
              <option key={item.id} value={item.id}>
                {itemChoiceLabel(item)}
              </option>
            ))}
          </Select>
        </Field>
        <Field label="類別">
          <Select
            value={category}
            onChange={(event) => setCategory(event.target.value as PhotoCategory)}
          >
            {photoCategories.map((value) => (
              <option key={value} value={value}>
                {photoCategoryLabels[value]}
              </option>
            ))}
          </Select>
        </Field>
        <div className="files__controls-end">
          <FilePicker
            label="＋ 加入照片"
            accept="image/*"
            disabled={isBusy}
            onPick={(files) => onAdd(files, itemId, category)}
          />
        </div>
      </div>

      {placed.length === 0 ? (
        <EmptyState>
          尚無照片。選擇{template.itemLabel}與類別後加入，會存進案件資料夾的 photos/。
        </EmptyState>
      ) : (
        <ul className="files__grid" aria-label="照片" ref={releaseImagesOnLeave}>
          {placed.map((shown) => {
            const { photo } = shown;
            const src = unreadable.has(photo.id) ? undefined : images.thumbnail(photo);
            const caption = captionOf(shown);
            return (
              <li key={`${shown.item.id}/${photo.id}`} className="files__photo">
                <button
                  ref={images.frameRef(photo)}
                  type="button"
                  className="files__frame"
                  title="看原尺寸"
                  disabled={!src}
                  onClick={() => setViewing(shown)}
                >
                  {src && (
                    <img
                      className="files__thumbnail"
                      src={src}
                      alt={`${caption} ${photo.fileName}`}
                      loading="lazy"
                      decoding="async"
                      onError={() => setUnreadable((before) => new Set(before).add(photo.id))}
                    />
                  )}
                </button>
                <div className="files__caption">
                  <span className="files__caption-text">{caption}</span>
                  <Button variant="danger" disabled={isBusy} onClick={() => onRemove(photo)}>
                    刪除
                  </Button>
                </div>
              </li>
            );
          })}
        </ul>
      )}

      {viewing && viewed && (
        <PhotoViewer
          title={`${captionOf(viewing)}　${viewing.photo.fileName}`}
          src={viewed}
          alt={viewing.photo.fileName}
          onClose={() => setViewing(null)}
        />
      )}
    </section>
  );
}
