import { describe, expect, test } from 'vitest';
import { conflictCopiesIn, describeConflictCopy, parseConflictCopy } from './sync-conflicts';

describe('parseConflictCopy', () => {
  const syncthing = (id: string | null) => ({ computer: null, newerFrom: id });
  const from = (computer: string | null) => ({ computer, newerFrom: null });
  test.each([
    // Syncthing
    [
      'case.sync-conflict-20260919-101530-ABCDEF7.json',
      'case.json',
      '2026/09/19 10:15:30',
      syncthing('ABCDEF7'),
    ],
    [
      'case.sync-conflict-20260919-101530.json',
      'case.json',
      '2026/09/19 10:15:30',
      syncthing(null),
    ],
    [
      'settings.sync-conflict-20261231-235959-Z2Z2Z2Z.json',
      'settings.json',
      '2026/12/31 23:59:59',
      syncthing('Z2Z2Z2Z'),
    ],
    [
      'order-library.sync-conflict-20260102-030405-AAAAAAA.json',
      'order-library.json',
      '2026/01/02 03:04:05',
      syncthing('AAAAAAA'),
    ],
    // Dropbox
    ['case (conflicted copy 2026-09-19).json', 'case.json', '2026/09/19', from(null)],
    ["case (王小明's conflicted copy 2026-09-19).json", 'case.json', '2026/09/19', from('王小明')],
    [
      'customers (DESKTOP-7Q’s conflicted copy 2026-09-19 1).json',
      'customers.json',
      '2026/09/19',
      from('DESKTOP-7Q'),
    ],
    ['case (店面電腦 的衝突複本 2026-09-19).json', 'case.json', '2026/09/19', from('店面電腦')],
    // Nextcloud, with and without the user
    [
      'case (conflicted copy 2026-09-19 101530).json',
      'case.json',
      '2026/09/19 10:15:30',
      from(null),
    ],
    [
      'case (conflicted copy Alice 2026-09-19 101530).json',
      'case.json',
      '2026/09/19 10:15:30',
      from('Alice'),
    ],
    // ownCloud, Synology, OneDrive, iCloud, Google Drive
    ['case_conflict-20260919-101530.json', 'case.json', '2026/09/19 10:15:30', from(null)],
    ['case_NAS-OFFICE_Sep-19-1015-2026_Conflict.json', 'case.json', null, from('NAS-OFFICE')],
    ['case-DESKTOP-4F2K9.json', 'case.json', null, from('DESKTOP-4F2K9')],
    ['case 2.json', 'case.json', null, from(null)],
    ['case (1).json', 'case.json', null, from(null)],
  ])('%s is a copy of %s made %s', (name, original, time, who) => {
    expect(parseConflictCopy(name, original)).toEqual({ fileName: name, original, time, ...who });
  });

  test.each([
    ['case.json', 'case.json'],
    ['case.json.bak', 'case.json'],
    ['notes.txt', 'case.json'],
    ['cases.sync-conflict-20260919-101530-ABCDEF7.json', 'case.json'],
    ['case.sync-conflict-20260919-101530-ABCDEF7.json', 'settings.json'],
    ['case.sync-conflict-20260919-101530-ABCDEF7.txt', 'case.json'],
    ['case.sync-conflict-2026091-101530-ABCDEF7.json', 'case.json'],
    ['case (copy).json', 'case.json'],
    ['case - 複製.json', 'case.json'],
    ['case 1.json', 'case.json'],
    ['case-.json', 'case.json'],
    ['xcase (conflicted copy 2026-09-19).json', 'case.json'],
  ])('%s is no conflict copy of %s', (name, original) => {
    expect(parseConflictCopy(name, original)).toBeNull();
  });

  test.each([
    ['case.sync-conflict-20261341-101530-ABCDEF7.json', null],
    ['case.sync-conflict-20260230-101530-ABCDEF7.json', null],
    ['case.sync-conflict-20260919-256161-ABCDEF7.json', '2026/09/19'],
    ['case (conflicted copy 2026-02-29).json', null],
  ])('%s says no time it cannot have', (name, time) => {
    expect(parseConflictCopy(name, 'case.json')).toMatchObject({ time });
  });
});

test('conflictCopiesIn keeps the copies of one document in folder order', () => {
  const names = [
    'case (conflicted copy 2026-09-19).json',
    'case.json',
    'case.sync-conflict-20260919-101530-ABCDEF7.json',
    'settings.sync-conflict-20260919-101530-ABCDEF7.json',
    'photo.jpg',
  ];
  expect(conflictCopiesIn(names, 'case.json').map((copy) => copy.fileName)).toEqual([
    'case (conflicted copy 2026-09-19).json',
    'case.sync-conflict-20260919-101530-ABCDEF7.json',
  ]);
});

test.each([
  [
    'case.sync-conflict-20260919-101530-ABCDEF7.json',
    '2026/09/19 10:15:30，較新的修改來自 Syncthing 裝置 ABCDEF7',
  ],
  ["case (王小明's conflicted copy 2026-09-19).json", '2026/09/19，王小明 的版本'],
  ['case (conflicted copy 2026-09-19).json', '2026/09/19'],
  ['case 2.json', ''],
])('describeConflictCopy of %s', (name, text) => {
  const copy = parseConflictCopy(name, 'case.json');
  expect(copy && describeConflictCopy(copy)).toBe(text);
});
