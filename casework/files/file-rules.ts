// Rules of the photos and attachments tab: the names files are stored under, the entries the
// case keeps for them, and where photos sit among the items.
import {
  type CaseAttachment,
  type CasePhoto,
  type CaseWindow,
  type PhotoCategory,
  type Quote,
  randomUuid,
} from '../../core/records';
import { type Placed, reinsert } from '../../core/reinsert';
import type { PixelSize } from './image-size';

// What the tab knows of a picked file before its bytes are read.
export type PickedFile = { name: string; type: string; size: number };

export type PlacedPhoto = { item: CaseWindow; photo: CasePhoto };

// The item and category go first, so that a folder listing groups a window's photos together.
export function photoFileName(itemCode: string, category: PhotoCategory, fileName: string): string {
  return `${itemCode}_${category}_${fileName}`;
}

export function newAttachment(
  file: PickedFile,
  relativePath: string,
  createdAt: string,
): CaseAttachment {
  return {
    id: randomUuid(),
    relativePath,
    fileName: file.name,
    mimeType: file.type || 'application/octet-stream',
    size: file.size,
    note: '',
    createdAt,
  };
}

export function newPhoto(
  file: PickedFile,
  relativePath: string,
  category: PhotoCategory,
  { width, height }: PixelSize,
  createdAt: string,
): CasePhoto {
  return { ...newAttachment(file, relativePath, createdAt), category, width, height };
}

export function withPhotosAdded(
  windows: CaseWindow[],
  itemId: string,
  photos: CasePhoto[],
): CaseWindow[] {
  return windows.map((item) =>
    item.id === itemId ? { ...item, photos: [...item.photos, ...photos] } : item,
  );
}

// From every item: an entry copied into two items by hand leaves both.
export function withoutPhoto(windows: CaseWindow[], photoId: string): CaseWindow[] {
  return windows.map((item) =>
    item.photos.some((photo) => photo.id === photoId)
      ? { ...item, photos: item.photos.filter((photo) => photo.id !== photoId) }
      : item,
  );
}

// Puts a removed photo back into its item at its old place; null when the item has gone since.
export function withPhotoRestored(
  windows: CaseWindow[],
  itemId: string,
  place: Placed<CasePhoto>,
): CaseWindow[] | null {
  if (!windows.some((item) => item.id === itemId)) return null;
  return windows.map((item) =>
    item.id === itemId ? { ...item, photos: reinsert(item.photos, [place]) } : item,
  );
}

// The quote numbers whose signature picture each attachment path is: such a file goes only with
// its quote.
export function signaturePaths(quotes: readonly Quote[]): Map<string, string> {
  const paths = new Map<string, string>();
  for (const quote of quotes) {
    if (quote.signature?.imagePath) paths.set(quote.signature.imagePath, quote.number);
  }
  return paths;
}

// Item by item in item order, each item's photos as stored.
export function placedPhotos(windows: CaseWindow[]): PlacedPhoto[] {
  return windows.flatMap((item) => item.photos.map((photo) => ({ item, photo })));
}

export function itemChoiceLabel(item: Pick<CaseWindow, 'code' | 'room' | 'name'>): string {
  return `${item.code} ${item.room} ${item.name}`;
}

export function sizeInKb(bytes: number): number {
  return Math.round(bytes / 1024);
}
