// A grid's small copy of a photo, made in the page for builds that keep photos themselves: a
// full-size phone picture decodes to about 48 MB, a copy whose shorter side is the grid's to
// under one, and its JPEG weighs a few dozen kilobytes where the original weighs megabytes.

import { jpegOf } from './jpeg-copy';

type Size = { width: number; height: number };

// The original is shown as it is when it is hardly larger than the copy would be.
export function needsThumbnail(size: Size, side: number): boolean {
  if (!(size.width > 0 && size.height > 0)) return true;
  return Math.min(size.width, size.height) > side || Math.max(size.width, size.height) > 4 * side;
}

// A JPEG whose shorter side is `side`, the way the camera held it; null where this engine cannot
// make one (the grid then shows the original).
export async function makeThumbnail(blob: Blob, size: Size, side: number): Promise<Blob | null> {
  if (typeof createImageBitmap !== 'function') return null;
  // Which side is shorter is known from the stored size; without one, the width is scaled.
  const isTall = size.height > size.width;
  const options: ImageBitmapOptions = {
    imageOrientation: 'from-image',
    resizeQuality: 'medium',
    ...(size.width > 0 && size.height > 0 && !isTall
      ? { resizeHeight: side }
      : { resizeWidth: side }),
  };
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(blob, options);
  } catch {
    return null;
  }
  try {
    return await jpegOf(bitmap, bitmap.width, bitmap.height, 0.8);
  } catch {
    return null;
  } finally {
    bitmap.close();
  }
}
