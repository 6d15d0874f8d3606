// The phone build stores camera photos scaled down: a phone's 12-megapixel pictures would fill
// its storage and, decoded a hundred at a time, its memory. The desktop keeps originals because
// its host hands the page downscaled copies.

import { jpegOf } from './jpeg-copy';

// Sharp on a tablet's full screen and for printing beside a quote; about half a megabyte.
export const storedPhotoSide = 2048;
// Smaller files are kept as they are, whatever their pixel size.
const keptBytes = 1.5 * 1024 * 1024;

// The photo as it is stored: the same file when it is small enough or cannot be decoded here,
// else a JPEG whose longer side is `maxSide` at most, turned the way the camera held it.
export async function scaleDownPhoto(file: File, maxSide = storedPhotoSide): Promise<File> {
  if (!/^image\/(jpeg|png|webp|heic|heif)$/.test(file.type)) return file;
  if (typeof createImageBitmap !== 'function') return file;
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
  } catch {
    return file;
  }
  try {
    const longest = Math.max(bitmap.width, bitmap.height);
    if (longest <= maxSide && file.size <= keptBytes) return file;
    const ratio = Math.min(1, maxSide / longest);
    const width = Math.max(1, Math.round(bitmap.width * ratio));
    const height = Math.max(1, Math.round(bitmap.height * ratio));
    const scaled = await jpegOf(bitmap, width, height, 0.85);
    if (!scaled || scaled.size >= file.size) return file;
    const name = `${file.name.replace(/\.[^.]*$/, '') || 'photo'}.jpg`;
    return new File([scaled], name, { type: 'image/jpeg', lastModified: file.lastModified });
  } finally {
    bitmap.close();
  }
}

// What the page stores for picked photos in this build.
export async function photosToStore(files: File[], scale: boolean): Promise<File[]> {
  if (!scale) return files;
  const stored: File[] = [];
  // One at a time: each decode holds a full-size picture in memory.
  for (const file of files) stored.push(await scaleDownPhoto(file));
  return stored;
}
