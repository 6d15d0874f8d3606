import { afterEach, describe, expect, test, vi } from 'vitest';
import { pngBytes } from '../../e2e/fixtures/images.mjs';
import { measurePhoto } from './measure-photo';

const heic = Uint8Array.from([0, 0, 0, 24, ...Array.from('ftypheic', (c) => c.charCodeAt(0))]);
const text = new TextEncoder().encode('不是照片');

afterEach(() => {
  vi.unstubAllGlobals();
});

// The test environment has no decoder of its own; these stand in for the web view's.
const decodes = (width: number, height: number) =>
  vi.fn(async () => ({ width, height, close: () => {} }));
const refuses = () =>
  vi.fn(async () => {
    throw new DOMException('The source image could not be decoded.', 'InvalidStateError');
  });

describe('measurePhoto', () => {
  test('a known type is measured from its header, without the decoder', async () => {
    const decoder = decodes(1, 1);
    vi.stubGlobal('createImageBitmap', decoder);
    expect(await measurePhoto(new Uint8Array(pngBytes(12, 9)), 'image/png')).toEqual({
      width: 12,
      height: 9,
    });
    expect(await measurePhoto(new Uint8Array(pngBytes(12, 9)).subarray(0, 10), '')).toEqual({
      width: 0,
      height: 0,
    });
    expect(decoder).not.toHaveBeenCalled();
  });

  test.each([
    ['a type only the decoder knows', heic, decodes(4032, 3024), { width: 4032, height: 3024 }],
    ['bytes the decoder refuses', text, refuses(), { width: 0, height: 0 }],
    ['no decoder at all', heic, undefined, { width: 0, height: 0 }],
  ])('%s', async (_, bytes, decoder, size) => {
    vi.stubGlobal('createImageBitmap', decoder);
    expect(await measurePhoto(bytes, 'image/heic')).toEqual(size);
  });
});
