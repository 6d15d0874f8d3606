import { describe, expect, test } from 'vitest';
import { newCaseWindow } from './builders';
import { expandOrderItems, reconcileOrderItems } from './order-items';
import type { CaseWindow, CurtainType, WindowOrderItem } from './records';

const window = (fields: Partial<CaseWindow> = {}) =>
  newCaseWindow({ code: 'W01', name: '落地窗', ...fields });
const described = (items: WindowOrderItem[]) => items.map((item) => `${item.type} ${item.label}`);

const sewn = ['track W01 落地窗｜軌道', 'fabric W01 落地窗｜布料', 'sewing W01 落地窗｜車縫'];
const system = ['system W01 落地窗｜系統簾'];
const unknown = ['system W01 落地窗｜待確認品項'];
const motor = 'motor W01 落地窗｜馬達';

describe('expandOrderItems', () => {
  test.each<[CurtainType | null, string[]]>([
    ['fabric', sewn],
    ['sheer', sewn],
    ['double', sewn],
    ['wave', sewn],
    ['roller', system],
    ['zebra', system],
    ['honeycomb', system],
    ['wood-blind', system],
    ['roman', system],
    ['motorized', [...system, motor]],
    ['undecided', unknown],
    [null, unknown],
  ])(
    'a %s window gives its lines, and one motor line more when it needs a motor',
    (curtainType, lines) => {
      expect(described(expandOrderItems([window({ curtainType })]))).toEqual(lines);
      const withMotor = expandOrderItems([window({ curtainType, needsMotorControl: true })]);
      expect(described(withMotor)).toEqual(lines.includes(motor) ? lines : [...lines, motor]);
    },
  );

  test('a default window gives one line awaiting its product', () => {
    const items = expandOrderItems([newCaseWindow({ code: 'W01' })]);
    expect(described(items)).toEqual(['system W01 一般窗｜待確認品項']);
  });

  test('lines follow window order, belong to their window and start unordered', () => {
    const windows = [
      window({ curtainType: 'roller' }),
      window({ code: 'W02', curtainType: 'fabric' }),
    ];
    const items = expandOrderItems(windows);
    expect(items.map((item) => item.windowId)).toEqual([
      windows[0]?.id,
      windows[1]?.id,
      windows[1]?.id,
      windows[1]?.id,
    ]);
    expect(new Set(items.map((item) => item.id)).size).toBe(4);
    expect(items[0]).toMatchObject({
      supplierName: '',
      supplierNote: '',
      orderNumber: '',
      ordered: false,
      orderedAt: null,
      received: false,
      receivedAt: null,
    });
    expect(items[0]).not.toHaveProperty('libraryItemId');
  });
});

describe('reconcileOrderItems', () => {
  const worked = (item: WindowOrderItem): WindowOrderItem => ({
    ...item,
    supplierName: '大同窗簾',
    orderNumber: 'PO-1',
    ordered: true,
    orderedAt: '2026-09-02T00:00:00.000Z',
    libraryItemId: 'lib-1',
  });

  test('keeps worked-on lines whole, renamed windows included', () => {
    const before = window({ curtainType: 'fabric' });
    const existing = expandOrderItems([before]).map(worked);
    const after = { ...before, name: '大落地窗', needsMotorControl: true };
    const lines = reconcileOrderItems([after], existing);
    expect(lines.slice(0, 3)).toEqual(existing);
    expect(described(lines.slice(3))).toEqual(['motor W01 大落地窗｜馬達']);
  });

  test('a changed curtain type drops the lines it no longer needs, and they do not come back', () => {
    const fabric = window({ curtainType: 'fabric' });
    const existing = expandOrderItems([fabric]).map(worked);
    const roller = reconcileOrderItems([{ ...fabric, curtainType: 'roller' }], existing);
    expect(described(roller)).toEqual(system);
    const back = reconcileOrderItems([fabric], roller);
    expect(described(back)).toEqual(sewn);
    expect(back.some((line) => line.ordered || existing.some((old) => old.id === line.id))).toBe(
      false,
    );
  });

  test('lines of windows that are gone are dropped; of two matching lines the first is kept', () => {
    const kept = window({ curtainType: 'roller' });
    const gone = window({ code: 'W02', curtainType: 'roller' });
    const [first] = expandOrderItems([kept]).map(worked);
    const second = { ...first, id: 'second' } as WindowOrderItem;
    const lines = reconcileOrderItems(
      [kept],
      [...expandOrderItems([gone]), first as WindowOrderItem, second],
    );
    expect(lines).toEqual([first]);
  });
});
