// The pixel size stored with a photo. Headers are read here; a type the header reader does not
// know goes to the web view's decoder, which works off the main thread.
import { type PixelSize, readImageSize } from './image-size';

const noSize: PixelSize = { width: 0, height: 0 };

export async function measurePhoto(bytes: Uint8Array, type: string): Promise<PixelSize> {
  const read = readImageSize(bytes);
  if (read) return read;
  if (typeof createImageBitmap !== 'function') return noSize;
  try {
    const bitmap = await createImageBitmap(new Blob([bytes as BlobPart], { type }));
    const size = { width: bitmap.width, height: bitmap.height };
    bitmap.close();
    return size;
  } catch {
    return noSize;
  }
}
