import { describe, expect, test } from 'vitest';
import { newCaseWindow } from '../../core/builders';
import type { CasePhoto } from '../../core/records';
import {
  itemChoiceLabel,
  newAttachment,
  newPhoto,
  photoFileName,
  placedPhotos,
  sizeInKb,
  withoutPhoto,
  withPhotosAdded,
} from './file-rules';

const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const stamp = '2026-09-12T03:04:05.000Z';

const photo = (id: string): CasePhoto => ({
  ...newPhoto(
    { name: `${id}.jpg`, type: 'image/jpeg', size: 1 },
    `photos/${id}.jpg`,
    'front',
    {
      width: 4,
      height: 3,
    },
    stamp,
  ),
  id,
});
const item = (code: string, photos: CasePhoto[] = []) =>
  newCaseWindow({ id: `id-${code}`, code, room: '主臥', name: '大窗', photos });

describe('new entries', () => {
  test('a photo keeps the chosen name, its media type, size, category and pixel size', () => {
    const entry = newPhoto(
      { name: 'IMG_0012.jpg', type: 'image/jpeg', size: 2_345_678 },
      'photos/W01_left_IMG_0012_2.jpg',
      'left',
      { width: 3024, height: 4032 },
      stamp,
    );
    expect(entry).toEqual({
      id: expect.stringMatching(uuid),
      relativePath: 'photos/W01_left_IMG_0012_2.jpg',
      fileName: 'IMG_0012.jpg',
      mimeType: 'image/jpeg',
      size: 2_345_678,
      note: '',
      createdAt: stamp,
      category: 'left',
      width: 3024,
      height: 4032,
    });
  });

  test('a file without a media type is stored as plain bytes, and every entry has its own id', () => {
    const file = { name: '丈量圖.dwg', type: '', size: 10 };
    const [a, b] = [newAttachment(file, 'attachments/a', stamp), newAttachment(file, 'b', stamp)];
    expect(a.mimeType).toBe('application/octet-stream');
    expect(a).not.toHaveProperty('category');
    expect(a.id).not.toBe(b.id);
  });

  test('the wanted photo name leads with the item code and the category value', () => {
    expect(photoFileName('W01', 'obstacle', '冷氣 管線.HEIC')).toBe('W01_obstacle_冷氣 管線.HEIC');
  });
});

describe('photos among the items', () => {
  test('new photos go after the stored ones of the chosen item only', () => {
    const windows = [item('W01', [photo('a')]), item('W02', [photo('b')])];
    const added = withPhotosAdded(windows, 'id-W01', [photo('c'), photo('d')]);
    expect(added.map((w) => w.photos.map((p) => p.id))).toEqual([['a', 'c', 'd'], ['b']]);
    expect(added[1]).toBe(windows[1]);
  });

  test('a removed photo leaves every item that lists it, and nothing else changes', () => {
    const windows = [item('W01', [photo('a'), photo('b')]), item('W02', [photo('b')]), item('W03')];
    const left = withoutPhoto(windows, 'b');
    expect(left.map((w) => w.photos.map((p) => p.id))).toEqual([['a'], [], []]);
    expect(left[2]).toBe(windows[2]);
    expect(withoutPhoto(windows, 'gone').map((w) => w.photos)).toEqual(
      windows.map((w) => w.photos),
    );
  });

  test('the grid runs item by item in item order, each item in stored order', () => {
    const windows = [item('W02', [photo('x'), photo('y')]), item('W05'), item('W01', [photo('z')])];
    expect(placedPhotos(windows).map(({ item, photo }) => `${item.code}/${photo.id}`)).toEqual([
      'W02/x',
      'W02/y',
      'W01/z',
    ]);
  });

  test('an item is offered by code, room and name', () => {
    expect(itemChoiceLabel({ code: 'W03', room: '次臥', name: '落地窗' })).toBe('W03 次臥 落地窗');
  });
});

describe('sizeInKb', () => {
  test.each([
    [0, 0],
    [511, 0],
    [512, 1],
    [1535, 1],
    [1536, 2],
    [5 * 1024 * 1024, 5120],
  ])('%i bytes are %i KB', (bytes, kb) => {
    expect(sizeInKb(bytes)).toBe(kb);
  });
});
