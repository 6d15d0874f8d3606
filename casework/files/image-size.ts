// The pixel size of a picture read from its header, so that a phone photo is measured without
// being decoded. The size is the one the user sees: a JPEG's EXIF orientation 5–8 turns it on
// its side.

export type PixelSize = { width: number; height: number };

const noSize: PixelSize = { width: 0, height: 0 };

type Reader = {
  u8(at: number): number;
  u16be(at: number): number;
  u16le(at: number): number;
  u24le(at: number): number;
  u32be(at: number): number;
  u32le(at: number): number;
  i32le(at: number): number;
};

function readerOf(bytes: Uint8Array): Reader {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return {
    u8: (at) => view.getUint8(at),
    u16be: (at) => view.getUint16(at, false),
    u16le: (at) => view.getUint16(at, true),
    u24le: (at) => view.getUint16(at, true) | (view.getUint8(at + 2) << 16),
    u32be: (at) => view.getUint32(at, false),
    u32le: (at) => view.getUint32(at, true),
    i32le: (at) => view.getInt32(at, true),
  };
}

const startsWith = (bytes: Uint8Array, at: number, text: string) =>
  bytes.length >= at + text.length &&
  Array.from(text).every((c, i) => bytes[at + i] === c.charCodeAt(0));

// Start-of-frame markers: every coding (baseline, extended, progressive, lossless, arithmetic);
// C4, C8 and CC share the range but are tables and a reserved code.
const isStartOfFrame = (marker: number) =>
  marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;

// The orientation tag of the first image directory of an EXIF block; 1 (as stored) when absent
// or unreadable.
function exifOrientation(bytes: Uint8Array, start: number, end: number): number {
  if (end > bytes.length || end - start < 8) return 1;
  const read = readerOf(bytes);
  const little = startsWith(bytes, start, 'II');
  if (!little && !startsWith(bytes, start, 'MM')) return 1;
  const u16 = (at: number) => (little ? read.u16le(at) : read.u16be(at));
  const u32 = (at: number) => (little ? read.u32le(at) : read.u32be(at));
  const directory = start + u32(start + 4);
  if (directory + 2 > end) return 1;
  const count = u16(directory);
  for (let i = 0; i < count; i++) {
    const entry = directory + 2 + i * 12;
    if (entry + 12 > end) break;
    if (u16(entry) !== 0x0112) continue;
    const value = u16(entry + 8);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

function jpegSize(bytes: Uint8Array): PixelSize {
  const read = readerOf(bytes);
  let orientation = 1;
  let at = 2;
  while (at + 4 <= bytes.length) {
    if (bytes[at] !== 0xff) return noSize;
    const marker = read.u8(at + 1);
    // Fill bytes before a marker, and markers that carry no length.
    if (marker === 0xff) {
      at += 1;
      continue;
    }
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {
      at += 2;
      continue;
    }
    // The image data (or its end) before any frame header: nothing to measure.
    if (marker === 0xda || marker === 0xd9) return noSize;
    const length = read.u16be(at + 2);
    if (length < 2) return noSize;
    if (isStartOfFrame(marker)) {
      if (at + 9 > bytes.length) return noSize;
      const height = read.u16be(at + 5);
      const width = read.u16be(at + 7);
      return orientation >= 5 ? { width: height, height: width } : { width, height };
    }
    if (marker === 0xe1 && orientation === 1 && startsWith(bytes, at + 4, 'Exif\0\0')) {
      orientation = exifOrientation(bytes, at + 10, at + 2 + length);
    }
    at += 2 + length;
  }
  return noSize;
}

function pngSize(bytes: Uint8Array): PixelSize {
  if (bytes.length < 24 || !startsWith(bytes, 12, 'IHDR')) return noSize;
  const read = readerOf(bytes);
  return { width: read.u32be(16), height: read.u32be(20) };
}

function gifSize(bytes: Uint8Array): PixelSize {
  if (bytes.length < 10) return noSize;
  const read = readerOf(bytes);
  return { width: read.u16le(6), height: read.u16le(8) };
}

// The first chunk says which of the three encodings it is; each keeps its size differently.
function webpSize(bytes: Uint8Array): PixelSize {
  const read = readerOf(bytes);
  if (startsWith(bytes, 12, 'VP8 ')) {
    if (bytes.length < 30 || bytes[23] !== 0x9d || bytes[24] !== 0x01 || bytes[25] !== 0x2a) {
      return noSize;
    }
    return { width: read.u16le(26) & 0x3fff, height: read.u16le(28) & 0x3fff };
  }
  if (startsWith(bytes, 12, 'VP8L')) {
    if (bytes.length < 25 || bytes[20] !== 0x2f) return noSize;
    const bits = read.u32le(21);
    return { width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
  }
  if (startsWith(bytes, 12, 'VP8X')) {
    if (bytes.length < 30) return noSize;
    return { width: read.u24le(24) + 1, height: read.u24le(27) + 1 };
  }
  return noSize;
}

// The header sizes of the BMP versions in use; text that happens to start with "BM" has none.
const bmpHeaderSizes = new Set([12, 16, 40, 52, 56, 64, 108, 124]);

// A negative height marks rows stored top-down; the picture is as tall either way.
function bmpSize(bytes: Uint8Array): PixelSize {
  if (bytes.length < 26) return noSize;
  const read = readerOf(bytes);
  const headerSize = read.u32le(14);
  if (headerSize === 12) return { width: read.u16le(18), height: read.u16le(20) };
  return { width: Math.abs(read.i32le(18)), height: Math.abs(read.i32le(22)) };
}

// Null for bytes of a type not known here (HEIC, AVIF, or no picture at all): only a decoder can
// tell those. A known type whose header is cut short or broken measures 0 × 0.
export function readImageSize(bytes: Uint8Array): PixelSize | null {
  if (bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return jpegSize(bytes);
  if (startsWith(bytes, 0, '\x89PNG\r\n\x1a\n')) return pngSize(bytes);
  if (startsWith(bytes, 0, 'GIF87a') || startsWith(bytes, 0, 'GIF89a')) return gifSize(bytes);
  if (startsWith(bytes, 0, 'RIFF') && startsWith(bytes, 8, 'WEBP')) return webpSize(bytes);
  if (
    startsWith(bytes, 0, 'BM') &&
    bytes.length >= 18 &&
    bmpHeaderSizes.has(readerOf(bytes).u32le(14))
  ) {
    return bmpSize(bytes);
  }
  return null;
}
