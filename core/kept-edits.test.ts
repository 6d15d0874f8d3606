import { describe, expect, test } from 'vitest';
import { newCaseRecord, newCaseWindow } from './builders';
import { hasEdits, keepingItemsOf, mergeKeptEdits, sameValue } from './kept-edits';
import { reconcileOrderItems } from './order-items';
import type { CaseRecord, CaseWindow } from './records';

const started = newCaseRecord(
  {
    id: 'VSC-20260910-0001',
    customerId: 'c1',
    title: '王宅全室窗簾',
    address: '新店區中正路 100 號',
    windows: [
      newCaseWindow({ id: 'w1', code: 'W01', room: '客廳', curtainType: 'fabric' }),
      newCaseWindow({ id: 'w2', code: 'W02', room: '主臥', curtainType: 'roller' }),
    ],
  },
  '2026-09-10T02:00:00.000Z',
);

const edit = (record: CaseRecord, fields: Partial<CaseRecord>): CaseRecord => ({
  ...record,
  ...fields,
});
const editWindow = (record: CaseRecord, id: string, fields: Partial<CaseWindow>) =>
  edit(record, {
    windows: record.windows.map((window) => (window.id === id ? { ...window, ...fields } : window)),
  });
const theirSave = (record: CaseRecord, fields: Partial<CaseRecord>) =>
  edit(record, { ...fields, updatedAt: '2026-09-11T08:00:00.000Z' });

describe('mergeKeptEdits', () => {
  test('my changed fields go over the newer version; theirs stay where I changed nothing', () => {
    const mine = edit(started, { title: '王宅窗簾（改）', budget: 0 });
    const theirs = theirSave(started, { address: '新店區北新路 1 號', assignedTo: '小林' });
    const { merged, changedByBoth } = mergeKeptEdits(started, mine, theirs, ['updatedAt']);
    expect(merged).toEqual({
      ...theirs,
      title: '王宅窗簾（改）',
      budget: 0,
    });
    expect(changedByBoth).toEqual([]);
  });

  test('a field both sides changed differently takes mine and is named', () => {
    const mine = edit(started, { title: '我的案名', address: '我的地址', nextAction: '一樣' });
    const theirs = theirSave(started, {
      title: '他的案名',
      address: '他的地址',
      nextAction: '一樣',
    });
    const { merged, changedByBoth } = mergeKeptEdits(started, mine, theirs, ['updatedAt']);
    expect([merged.title, merged.address, merged.nextAction]).toEqual([
      '我的案名',
      '我的地址',
      '一樣',
    ]);
    // The same change on both sides is no clash.
    expect(changedByBoth).toEqual(['title', 'address']);
  });

  test('the kept fields always come from the newer version', () => {
    const mine = edit(started, { updatedAt: 'whatever', title: 'x' });
    const theirs = theirSave(started, {});
    const { merged, changedByBoth } = mergeKeptEdits(started, mine, theirs, ['updatedAt']);
    expect(merged.updatedAt).toBe(theirs.updatedAt);
    expect(changedByBoth).toEqual([]);
  });

  test('a field I cleared stays cleared, and a field I added is added', () => {
    const base = { a: 1, b: 2 } as Record<string, number | undefined>;
    const mine = { a: 1, c: 3 };
    const theirs = { a: 5, b: 2 };
    expect(mergeKeptEdits(base, mine, theirs).merged).toEqual({ a: 5, c: 3 });
  });

  test.each([
    {
      what: "another computer's first quote on a case",
      mine: edit(started, { title: '王宅（改）' }),
      theirs: theirSave(started, { quotes: [{ id: 'q1' }] } as Partial<CaseRecord>),
    },
    {
      what: 'a field this program does not know',
      mine: edit(started, { budget: 1 }),
      theirs: theirSave(started, { signing: { apiKey: 'k' } } as Partial<CaseRecord>),
    },
  ])('a field only the newer version has is kept: $what', ({ mine, theirs }) => {
    const { merged, changedByBoth } = mergeKeptEdits(started, mine, theirs, ['updatedAt']);
    expect(merged).toEqual({ ...mine, ...theirs, title: mine.title, budget: mine.budget });
    expect(changedByBoth).toEqual([]);
  });

  describe('lists merge item by item', () => {
    test.each([
      {
        what: 'each side changed a different window',
        mine: editWindow(started, 'w1', { widthCm: 300 }),
        theirs: editWindow(started, 'w2', { heightCm: 150 }),
        expected: [
          { id: 'w1', widthCm: 300, heightCm: 0 },
          { id: 'w2', widthCm: 0, heightCm: 150 },
        ],
        clashes: [],
      },
      {
        what: 'both changed other fields of the same window',
        mine: editWindow(started, 'w1', { widthCm: 300 }),
        theirs: editWindow(started, 'w1', { heightCm: 150 }),
        expected: [
          { id: 'w1', widthCm: 300, heightCm: 150 },
          { id: 'w2', widthCm: 0, heightCm: 0 },
        ],
        clashes: [],
      },
      {
        what: 'both changed the same size of the same window: mine, named',
        mine: editWindow(started, 'w1', { widthCm: 300 }),
        theirs: editWindow(started, 'w1', { widthCm: 280 }),
        expected: [
          { id: 'w1', widthCm: 300, heightCm: 0 },
          { id: 'w2', widthCm: 0, heightCm: 0 },
        ],
        clashes: ['windows'],
      },
      {
        what: 'I added a window, they added another',
        mine: edit(started, {
          windows: [...started.windows, newCaseWindow({ id: 'mine', code: 'W03' })],
        }),
        theirs: edit(started, {
          windows: [...started.windows, newCaseWindow({ id: 'theirs', code: 'W03' })],
        }),
        expected: [
          { id: 'w1', widthCm: 0, heightCm: 0 },
          { id: 'w2', widthCm: 0, heightCm: 0 },
          { id: 'theirs', widthCm: 0, heightCm: 0 },
          { id: 'mine', widthCm: 0, heightCm: 0 },
        ],
        clashes: [],
      },
      {
        what: 'I deleted a window they did not touch',
        mine: edit(started, { windows: started.windows.slice(1) }),
        theirs: editWindow(started, 'w2', { heightCm: 150 }),
        expected: [{ id: 'w2', widthCm: 0, heightCm: 150 }],
        clashes: [],
      },
      {
        what: 'I deleted a window they changed: it stays deleted, named',
        mine: edit(started, { windows: started.windows.slice(1) }),
        theirs: editWindow(started, 'w1', { heightCm: 150 }),
        expected: [{ id: 'w2', widthCm: 0, heightCm: 0 }],
        clashes: ['windows'],
      },
      {
        what: 'they deleted a window I changed: mine comes back',
        mine: editWindow(started, 'w1', { widthCm: 300 }),
        theirs: edit(started, { windows: started.windows.slice(1) }),
        expected: [
          { id: 'w2', widthCm: 0, heightCm: 0 },
          { id: 'w1', widthCm: 300, heightCm: 0 },
        ],
        clashes: [],
      },
      {
        what: 'they deleted a window I left alone',
        mine: edit(started, { title: 'x' }),
        theirs: edit(started, { windows: started.windows.slice(1) }),
        expected: [{ id: 'w2', widthCm: 0, heightCm: 0 }],
        clashes: [],
      },
    ])('$what', ({ mine, theirs, expected, clashes }) => {
      const { merged, changedByBoth } = mergeKeptEdits(started, mine, theirs, ['updatedAt']);
      expect(
        merged.windows.map(({ id, widthCm, heightCm }) => ({ id, widthCm, heightCm })),
      ).toEqual(expected);
      expect(changedByBoth).toEqual(clashes);
    });

    test('order lines worked on elsewhere survive my change of another window', () => {
      const worked = edit(started, {
        windowOrderItems: started.windowOrderItems.map((line) =>
          line.windowId === 'w2' ? { ...line, supplierName: '大同', ordered: true } : line,
        ),
      });
      const myWindows = editWindow(started, 'w1', { needsMotorControl: true }).windows;
      const mine = edit(started, {
        windows: myWindows,
        windowOrderItems: reconcileOrderItems(myWindows, started.windowOrderItems),
      });
      const { merged } = mergeKeptEdits(started, mine, worked, ['updatedAt']);
      expect(
        merged.windowOrderItems.map((line) => [line.windowId, line.type, line.supplierName]),
      ).toEqual([
        ['w1', 'track', ''],
        ['w1', 'fabric', ''],
        ['w1', 'sewing', ''],
        ['w2', 'system', '大同'],
        ['w1', 'motor', ''],
      ]);
    });
  });
});

describe('sameValue and hasEdits', () => {
  test.each([
    [{ a: 1, b: undefined }, { a: 1 }, true],
    [{ a: [1, { b: 2 }] }, { a: [1, { b: 2 }] }, true],
    [{ a: null }, { a: 0 }, false],
    [[1, 2], [2, 1], false],
    [{ a: 1, b: 2 }, { b: 2, a: 1 }, true],
  ])('%j against %j: %s', (a, b, same) => {
    expect(sameValue(a, b)).toBe(same);
  });

  test('a copy changed only in ignored fields holds no edits', () => {
    expect(hasEdits(started, edit(started, { updatedAt: 'later' }), ['updatedAt'])).toBe(false);
    expect(hasEdits(started, edit(started, { internalNote: '。' }), ['updatedAt'])).toBe(true);
  });
});

describe('keepingItemsOf', () => {
  test('adds back, at every depth, the items and fields only the other version has, in its order', () => {
    const other = {
      title: '舊',
      note: '只在這邊',
      windows: [
        { id: 'w1', room: '客廳', photos: [{ id: 'p1' }, { id: 'p2' }] },
        { id: 'w2', room: '主臥', photos: [] },
      ],
    };
    const version = {
      title: '新',
      windows: [
        { id: 'w3', room: '書房', photos: [] },
        { id: 'w1', room: '客廳（改）', photos: [{ id: 'p3' }] },
      ],
    };
    expect(keepingItemsOf(version as typeof other, other)).toEqual({
      title: '新',
      note: '只在這邊',
      windows: [
        { id: 'w1', room: '客廳（改）', photos: [{ id: 'p1' }, { id: 'p2' }, { id: 'p3' }] },
        { id: 'w2', room: '主臥', photos: [] },
        { id: 'w3', room: '書房', photos: [] },
      ],
    });
  });

  test.each([
    ['lists without ids', { tags: ['a'] }, { tags: ['b', 'c'] }, { tags: ['a'] }],
    [
      'a list against a value',
      { windows: [{ id: 'w1' }] },
      { windows: null },
      { windows: [{ id: 'w1' }] },
    ],
    ['plain values', { budget: 0 }, { budget: 5 }, { budget: 0 }],
  ])('leaves %s as the version has them', (_label, version, other, expected) => {
    expect(keepingItemsOf<unknown>(version, other)).toEqual(expected);
  });
});
