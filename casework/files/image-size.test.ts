import { execFileSync } from 'node:child_process';
import { describe, expect, test } from 'vitest';
import { jpegBytes, pngBytes } from '../../e2e/fixtures/images.mjs';
import { readImageSize } from './image-size';

const ascii = (text: string) => Array.from(text, (c) => c.charCodeAt(0));
const u16le = (n: number) => [n & 0xff, n >> 8];
const u16be = (n: number) => [n >> 8, n & 0xff];
const u32le = (n: number) => [n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff, n >>> 24];
const u32be = (n: number) => [...u32le(n)].reverse();

// A JPEG as a phone writes it: an EXIF block with the orientation tag right after the start.
function withExif(jpeg: Uint8Array, orientation: number, order: 'II' | 'MM' = 'II'): Uint8Array {
  const [u16, u32] = order === 'II' ? [u16le, u32le] : [u16be, u32be];
  const tiff = [
    ...ascii(order),
    ...u16(42),
    ...u32(8),
    // One directory entry before the tag we look for, as real files have (Make, Model…).
    ...u16(2),
    ...[...u16(0x010f), ...u16(2), ...u32(4), ...ascii('ACME')],
    ...[...u16(0x0112), ...u16(3), ...u32(1), ...u16(orientation), 0, 0],
    ...u32(0),
  ];
  const body = [...ascii('Exif\0\0'), ...tiff];
  const segment = [0xff, 0xe1, ...u16be(body.length + 2), ...body];
  return Uint8Array.from([...jpeg.subarray(0, 2), ...segment, ...jpeg.subarray(2)]);
}

const progressive = (jpeg: Uint8Array) =>
  new Uint8Array(execFileSync('jpegtran', ['-progressive'], { input: jpeg }));

// Only the headers of these formats are read, so a header laid out by the format's book is
// enough of a file.
const gif = (width: number, height: number) =>
  Uint8Array.from([...ascii('GIF89a'), ...u16le(width), ...u16le(height), 0xf0, 0, 0]);

const riff = (chunk: string, data: number[]) =>
  Uint8Array.from([
    ...ascii('RIFF'),
    ...u32le(data.length + 12),
    ...ascii('WEBP'),
    ...ascii(chunk),
    ...u32le(data.length),
    ...data,
  ]);
const webpLossy = (width: number, height: number) =>
  riff('VP8 ', [0x30, 0x01, 0x00, 0x9d, 0x01, 0x2a, ...u16le(width), ...u16le(height), 0, 0]);
const webpLossless = (width: number, height: number) =>
  riff('VP8L', [0x2f, ...u32le((width - 1) | ((height - 1) << 14)), 0, 0, 0]);
const webpExtended = (width: number, height: number) => {
  const u24 = (n: number) => u32le(n).slice(0, 3);
  return riff('VP8X', [0x10, 0, 0, 0, ...u24(width - 1), ...u24(height - 1)]);
};

const bmp = (width: number, height: number, headerSize = 40) =>
  Uint8Array.from([
    ...ascii('BM'),
    ...u32le(54),
    ...u32le(0),
    ...u32le(54),
    ...u32le(headerSize),
    ...(headerSize === 12
      ? [...u16le(width), ...u16le(height)]
      : [...u32le(width), ...u32le(height >>> 0)]),
    ...u16le(1),
    ...u16le(24),
    ...Array(24).fill(0),
  ]);

const jpeg = new Uint8Array(jpegBytes(40, 30));

describe('readImageSize', () => {
  test.each([
    ['PNG', () => pngBytes(64, 48), [64, 48]],
    ['PNG with transparency', () => pngBytes(7, 300, { alpha: true }), [7, 300]],
    ['baseline JPEG', () => jpeg, [40, 30]],
    ['progressive JPEG', () => progressive(jpeg), [40, 30]],
    ['a 12-megapixel photo', () => jpegBytes(4032, 3024), [4032, 3024]],
    ['JPEG upside down (orientation 3) keeps its shape', () => withExif(jpeg, 3), [40, 30]],
    ['JPEG turned (orientation 6) stands up', () => withExif(jpeg, 6), [30, 40]],
    ['JPEG turned, big-endian EXIF', () => withExif(jpeg, 8, 'MM'), [30, 40]],
    ['progressive JPEG turned', () => withExif(progressive(jpeg), 5), [30, 40]],
    ['JPEG with an orientation out of range', () => withExif(jpeg, 9), [40, 30]],
    ['GIF', () => gif(320, 200), [320, 200]],
    ['lossy WebP', () => webpLossy(1600, 1200), [1600, 1200]],
    ['lossless WebP', () => webpLossless(4032, 3024), [4032, 3024]],
    ['extended WebP', () => webpExtended(16383 * 2, 3), [32766, 3]],
    ['BMP stored bottom-up', () => bmp(640, 480), [640, 480]],
    ['BMP stored top-down', () => bmp(640, -480), [640, 480]],
    ['old OS/2 BMP', () => bmp(33, 21, 12), [33, 21]],
  ])('%s', (_, bytes, [width, height]) => {
    expect(readImageSize(new Uint8Array(bytes()))).toEqual({ width, height });
  });

  const frameAt = jpeg.findIndex((b, i) => b === 0xff && jpeg[i + 1] === 0xc0);

  test.each([
    ['a JPEG cut before its frame header', jpeg.subarray(0, frameAt + 4)],
    ['a JPEG cut inside its EXIF block', withExif(jpeg, 6).subarray(0, 30)],
    ['the bare start of a JPEG', jpeg.subarray(0, 3)],
    ['a PNG cut inside its header', pngBytes(64, 48).subarray(0, 20)],
    ['a GIF cut after its signature', gif(1, 1).subarray(0, 7)],
    ['a lossy WebP without its start code', webpLossy(10, 10).map((b, i) => (i === 23 ? 0 : b))],
  ])('%s measures 0 × 0', (_, bytes) => {
    expect(readImageSize(new Uint8Array(bytes))).toEqual({ width: 0, height: 0 });
  });

  test.each([
    ['a text file', new TextEncoder().encode('報價單：王宅全室窗簾，共 6 窗。\n')],
    ['text that starts like a bitmap', new TextEncoder().encode('BMW 3 系列保養紀錄與估價單 2026')],
    ['a HEIC photo', Uint8Array.from([0, 0, 0, 24, ...ascii('ftypheic'), 0, 0, 0, 0])],
    ['an empty file', new Uint8Array()],
  ])('%s is of no type known here', (_, bytes) => {
    expect(readImageSize(bytes)).toBeNull();
  });
});
