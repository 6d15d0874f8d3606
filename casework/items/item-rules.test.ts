import { describe, expect, test } from 'vitest';
import { newCaseRecord, newCaseWindow } from '../../core/builders';
import { newOrderItem } from '../../core/order-items';
import type { CasePhoto, CaseWindow, WindowOrderItem } from '../../core/records';
import { curtainTemplate, genericTemplate } from '../../core/templates';
import {
  applyItem,
  firstNumberRefusal,
  type ItemsPatch,
  itemCardFields,
  itemSize,
  type NumberTexts,
  newItemFor,
  nextItemCode,
  numberRefusals,
  numberTexts,
  numberTextsIn,
  removeItem,
  sizeInputText,
  withNumbers,
} from './item-rules';

const codes = (...list: string[]) => list.map((code) => ({ code }));

const window = (code: string, fields: Partial<CaseWindow> = {}) =>
  newCaseWindow({ id: `id-${code}`, code, name: '落地窗', curtainType: 'fabric', ...fields });

const caseWith = (...windows: CaseWindow[]): ItemsPatch =>
  newCaseRecord({ id: 'VSC-20260910-0001', customerId: 'c-wang', title: '王宅', windows });

const described = (lines: WindowOrderItem[]) =>
  lines.map((line) => `${line.windowId} ${line.type} ${line.label}`);

// Marks a line as worked on, the way the progress tab would.
const workedOn = (line: WindowOrderItem): WindowOrderItem => ({
  ...line,
  supplierName: '大同窗簾',
  orderNumber: 'PO-778',
  ordered: true,
  orderedAt: '2026-09-12',
});

function lineOf(patch: ItemsPatch, windowId: string, type: WindowOrderItem['type']) {
  return patch.windowOrderItems.find((line) => line.windowId === windowId && line.type === type);
}

function markLine(patch: ItemsPatch, windowId: string, type: WindowOrderItem['type']): ItemsPatch {
  return {
    ...patch,
    windowOrderItems: patch.windowOrderItems.map((line) =>
      line.windowId === windowId && line.type === type ? workedOn(line) : line,
    ),
  };
}

describe('nextItemCode', () => {
  test.each<[string, string[], string, string]>([
    ['no items', [], 'W', 'W01'],
    ['a gap in the numbers', ['W01', 'W02', 'W07'], 'W', 'W08'],
    ['the largest, not the last', ['W05', 'W02'], 'W', 'W06'],
    ['past two digits', ['W99'], 'W', 'W100'],
    ['a three-digit code', ['W100', 'W09'], 'W', 'W101'],
    ['single or padded digits', ['W3', 'W007'], 'W', 'W08'],
    ['legacy codes only', ['客廳-1', 'W1a', 'w05', 'W', 'W-3', 'W 4', 'WW9'], 'W', 'W01'],
    ['legacy codes beside proper ones', ['客廳-1', 'W03', 'W1a', 'W12b'], 'W', 'W04'],
    ['another prefix', ['W05', 'I01'], 'I', 'I02'],
    ['full-width digits', ['W０９'], 'W', 'W01'],
  ])('%s', (_, existing, prefix, expected) => {
    expect(nextItemCode(codes(...existing), prefix)).toBe(expected);
  });
});

describe('newItemFor', () => {
  test('a curtain window takes the next code, the first room and the usual name', () => {
    const item = newItemFor([window('W01'), window('W02')], curtainTemplate);
    expect(item).toMatchObject({
      code: 'W03',
      room: '客廳',
      name: '一般窗',
      windowType: 'standard',
      curtainType: null,
      widthCm: 0,
      heightCm: 0,
      quantity: 1,
      installMethod: 'unknown',
      operation: 'undecided',
      needsMotorControl: false,
      photos: [],
    });
    expect(item.id).not.toBe('');
  });

  test('a generic work item starts without a name and with its own prefix', () => {
    const item = newItemFor([window('W01')], genericTemplate);
    expect([item.code, item.room, item.name]).toEqual(['I01', '客廳', '']);
  });

  test('each new item has its own id', () => {
    expect(newItemFor([], curtainTemplate).id).not.toBe(newItemFor([], curtainTemplate).id);
  });
});

describe('number fields of the item form', () => {
  const texts = (fields: Partial<NumberTexts> = {}): NumberTexts => ({
    widthCm: '',
    heightCm: '',
    quantity: '1',
    boxWidthCm: '',
    boxDepthCm: '',
    ...fields,
  });
  const blank = window('W01', { widthCm: 1, heightCm: 1, quantity: 9 });

  // Read as quick measurement reads them (core/sizes), but a size may stay empty here.
  test.each<[string, 'cm' | 'mm', number]>([
    ['', 'cm', 0],
    ['  ', 'cm', 0],
    ['120', 'cm', 120],
    ['85.5', 'cm', 85.5],
    ['１２０', 'cm', 120],
    ['８５．５', 'cm', 85.5],
    ['1200', 'mm', 120],
    ['1200mm', 'cm', 120],
    ['120公分', 'mm', 120],
  ])('size %j in %s is stored as %d', (text, unit, stored) => {
    expect(numberRefusals(texts({ widthCm: text }), unit, true)).toEqual({});
    expect(withNumbers(blank, texts({ widthCm: text }), unit).widthCm).toBe(stored);
  });

  test.each<[string, string]>([
    ['0', '寬請輸入有效的正數，或留空'],
    ['-5', '寬請輸入有效的正數，或留空'],
    ['1e3', '寬請輸入有效的正數，或留空'],
    ['0x10', '寬請輸入有效的正數，或留空'],
    ['Infinity', '寬請輸入有效的正數，或留空'],
    ['2000.5', '尺寸不可超過 2000 公分，請確認輸入單位'],
  ])('size %j is refused: %s', (text, reason) => {
    expect(numberRefusals(texts({ widthCm: text }), 'cm', true)).toEqual({ widthCm: reason });
  });

  test.each<[string, number]>([
    ['', 1],
    ['3', 3],
    ['２', 2],
  ])('quantity %j is stored as %d', (text, stored) => {
    expect(numberRefusals(texts({ quantity: text }), 'cm', true)).toEqual({});
    expect(withNumbers(blank, texts({ quantity: text })).quantity).toBe(stored);
  });

  test.each(['0', '-2', '1.5', '0.5', '1e1'])('quantity %j is refused', (text) => {
    expect(numberRefusals(texts({ quantity: text }), 'cm', true)).toEqual({
      quantity: '數量請輸入 1 以上的整數',
    });
  });

  test('hidden box sizes are not refused, and a refused one keeps what the item had', () => {
    const boxed = window('W01', { boxWidthCm: 15, boxDepthCm: 12 });
    const typed = texts({ boxWidthCm: 'abc', boxDepthCm: '20' });
    expect(numberRefusals(typed, 'cm', false)).toEqual({});
    expect(numberRefusals(typed, 'cm', true)).toEqual({
      boxWidthCm: '窗簾盒寬請輸入有效的正數，或留空',
    });
    expect(withNumbers(boxed, typed)).toMatchObject({ boxWidthCm: 15, boxDepthCm: 20 });
  });

  test('beside "確定", the first refused field in the form\'s order, named once', () => {
    const refusals = numberRefusals(
      texts({ heightCm: '-1', quantity: '0', boxWidthCm: 'x' }),
      'cm',
      true,
    );
    expect(firstNumberRefusal(refusals)).toBe('高請輸入有效的正數，或留空');
    expect(firstNumberRefusal({ quantity: '數量請輸入 1 以上的整數' })).toBe(
      '數量請輸入 1 以上的整數',
    );
    expect(firstNumberRefusal({ widthCm: '尺寸不可超過 2000 公分，請確認輸入單位' })).toBe(
      '寬：尺寸不可超過 2000 公分，請確認輸入單位',
    );
    expect(firstNumberRefusal({})).toBeNull();
  });

  test('a change of unit converts the typed sizes, not the quantity or what is no number', () => {
    const typed = texts({ widthCm: '180.5', heightCm: '約240', quantity: '2', boxWidthCm: '15' });
    const inMm = numberTextsIn(typed, 'cm', 'mm');
    expect(inMm).toEqual({ ...typed, widthCm: '1805', boxWidthCm: '150' });
    expect(numberTextsIn(inMm, 'mm', 'cm')).toEqual(typed);
    const item = window('W01', { widthCm: 180.5, boxWidthCm: 15 });
    expect(numberTexts(item, 'mm')).toMatchObject({ widthCm: '1805', boxWidthCm: '150' });
  });

  test('a stored size of 0 shows as an empty field', () => {
    expect([sizeInputText(0), sizeInputText(180), sizeInputText(92.5)]).toEqual([
      '',
      '180',
      '92.5',
    ]);
  });

  test('an item passes through the form texts unchanged', () => {
    const item = window('W01', { widthCm: 0, heightCm: 210, quantity: 2, boxWidthCm: 15 });
    expect(numberTexts(item)).toEqual({
      widthCm: '',
      heightCm: '210',
      quantity: '2',
      boxWidthCm: '15',
      boxDepthCm: '',
    });
    expect(withNumbers(item, numberTexts(item))).toEqual(item);
  });

  test('cleared texts store 0 for sizes and 1 for the quantity', () => {
    const item = window('W01', { widthCm: 120, heightCm: 90, quantity: 4, boxDepthCm: 12 });
    const cleared = { widthCm: '', heightCm: '95', quantity: '', boxWidthCm: '', boxDepthCm: '' };
    expect(withNumbers(item, cleared)).toMatchObject({
      widthCm: 0,
      heightCm: 95,
      quantity: 1,
      boxWidthCm: 0,
      boxDepthCm: 0,
    });
  });
});

describe('item display', () => {
  const photo = { id: 'p1' } as CasePhoto;

  test.each<[string, Partial<CaseWindow>, string]>([
    ['unmeasured', { widthCm: 0, heightCm: 0 }, '? × ?'],
    ['width missing', { widthCm: 0, heightCm: 150 }, '? × 150'],
    ['measured', { widthCm: 120.5, heightCm: 150 }, '120.5 × 150'],
  ])('size of an %s item', (_, fields, text) => {
    expect(itemSize(window('W01', fields))).toBe(text);
  });

  const fieldsText = (fields: { label: string; value: string }[]) =>
    fields.map(({ label, value }) => `${label} ${value}`).join('｜');

  test.each<[string, Partial<CaseWindow>, typeof curtainTemplate, string]>([
    [
      'a curtain window without a curtain type',
      { widthCm: 120, curtainType: null },
      curtainTemplate,
      '寬 × 高 (cm) 120 × ?｜窗型 一般窗｜窗簾 簾型未定｜數量 1｜照片 0',
    ],
    [
      'several windows with photos',
      {
        widthCm: 120,
        heightCm: 90,
        quantity: 2,
        windowType: 'floor',
        curtainType: 'roller',
        photos: [photo],
      },
      curtainTemplate,
      '寬 × 高 (cm) 120 × 90｜窗型 落地窗｜窗簾 捲簾｜數量 2｜照片 1',
    ],
    [
      'a generic item',
      { widthCm: 60, heightCm: 90, quantity: 3, photos: [photo, photo] },
      genericTemplate,
      '寬 × 高 (cm) 60 × 90｜數量 3｜照片 2',
    ],
  ])('card of %s: every column of the table under its name', (_, fields, template, text) => {
    expect(
      fieldsText(itemCardFields(window('W01', { curtainType: null, ...fields }), template)),
    ).toBe(text);
  });
});

describe('applyItem with the curtain template', () => {
  test('a new window is appended with its order lines', () => {
    const draft = caseWith(window('W01'));
    const added = window('W02', { curtainType: 'roller' });
    const patch = applyItem(draft, added, curtainTemplate);
    expect(patch.windows.map((item) => item.code)).toEqual(['W01', 'W02']);
    expect(described(patch.windowOrderItems)).toEqual([
      'id-W01 track W01 落地窗｜軌道',
      'id-W01 fabric W01 落地窗｜布料',
      'id-W01 sewing W01 落地窗｜車縫',
      'id-W02 system W02 落地窗｜系統簾',
    ]);
  });

  test('fabric to roller trades three lines for one system line; other windows keep theirs', () => {
    const draft = markLine(caseWith(window('W01'), window('W02')), 'id-W02', 'track');
    const changed = { ...window('W01'), curtainType: 'roller' as const };
    const patch = applyItem(draft, changed, curtainTemplate);
    expect(patch.windows.map((item) => [item.code, item.curtainType])).toEqual([
      ['W01', 'roller'],
      ['W02', 'fabric'],
    ]);
    expect(described(patch.windowOrderItems)).toEqual([
      'id-W01 system W01 落地窗｜系統簾',
      'id-W02 track W02 落地窗｜軌道',
      'id-W02 fabric W02 落地窗｜布料',
      'id-W02 sewing W02 落地窗｜車縫',
    ]);
    expect(lineOf(patch, 'id-W02', 'track')).toEqual(lineOf(draft, 'id-W02', 'track'));
    expect(lineOf(patch, 'id-W02', 'track')).toMatchObject({
      supplierName: '大同窗簾',
      orderNumber: 'PO-778',
      ordered: true,
    });
  });

  test('an edited window is replaced in place, and its kept lines keep their old label', () => {
    const draft = markLine(caseWith(window('W01'), window('W02')), 'id-W01', 'fabric');
    const renamed = { ...window('W01'), name: '主臥大窗', widthCm: 240 };
    const patch = applyItem(draft, renamed, curtainTemplate);
    expect(patch.windows[0]).toEqual(renamed);
    expect(patch.windows[1]).toBe(draft.windows[1]);
    expect(lineOf(patch, 'id-W01', 'fabric')).toMatchObject({
      id: lineOf(draft, 'id-W01', 'fabric')?.id,
      label: 'W01 落地窗｜布料',
      ordered: true,
    });
    expect(lineOf(patch, 'id-W01', 'track')?.label).toBe('W01 落地窗｜軌道');
  });

  test('ticking "needs a motor" adds a motor line; unticking drops it with its marks', () => {
    const draft = caseWith(window('W01'));
    const ticked = applyItem(draft, window('W01', { needsMotorControl: true }), curtainTemplate);
    expect(lineOf(ticked, 'id-W01', 'motor')?.label).toBe('W01 落地窗｜馬達');
    const unticked = applyItem(
      markLine(ticked, 'id-W01', 'motor'),
      window('W01', { needsMotorControl: false }),
      curtainTemplate,
    );
    expect(lineOf(unticked, 'id-W01', 'motor')).toBeUndefined();
    // Ticked again, the line starts afresh.
    const again = applyItem(unticked, window('W01', { needsMotorControl: true }), curtainTemplate);
    expect(lineOf(again, 'id-W01', 'motor')).toMatchObject({ ordered: false, supplierName: '' });
  });

  test('a motorized curtain keeps its worked-on motor line when "needs a motor" is unticked', () => {
    const motorized = window('W01', { curtainType: 'motorized', needsMotorControl: true });
    const draft = markLine(caseWith(motorized), 'id-W01', 'motor');
    const patch = applyItem(draft, { ...motorized, needsMotorControl: false }, curtainTemplate);
    expect(lineOf(patch, 'id-W01', 'motor')).toEqual(lineOf(draft, 'id-W01', 'motor'));
  });
});

describe('applyItem with the generic template', () => {
  const handMade = (windowId: string, label: string) => ({
    ...newOrderItem({ id: windowId }, 'system', label),
    supplierName: '永昌',
  });

  test.each<[string, (draft: ItemsPatch) => CaseWindow]>([
    ['adding', () => window('I02', { id: 'id-new' })],
    [
      'editing',
      (draft) => ({
        ...(draft.windows[0] as CaseWindow),
        curtainType: 'roller',
        needsMotorControl: true,
      }),
    ],
  ])('%s an item leaves the order lines as they are', (_, itemFor) => {
    const draft: ItemsPatch = {
      windows: [window('I01', { curtainType: null })],
      windowOrderItems: [handMade('id-I01', '櫃體板材'), handMade('', '五金')],
    };
    const patch = applyItem(draft, itemFor(draft), genericTemplate);
    expect(patch.windowOrderItems).toEqual(draft.windowOrderItems);
    expect(patch.windows).toContainEqual(itemFor(draft));
  });
});

describe('removeItem', () => {
  test('drops the item and only its own order lines', () => {
    const draft = caseWith(window('W01'), window('W02', { curtainType: 'roller' }), window('W03'));
    const patch = removeItem(draft, 'id-W02');
    expect(patch.windows.map((item) => item.code)).toEqual(['W01', 'W03']);
    expect(patch.windowOrderItems).toEqual(
      draft.windowOrderItems.filter((line) => line.windowId !== 'id-W02'),
    );
    expect(patch.windowOrderItems.map((line) => line.windowId)).toContain('id-W03');
  });

  test('with hand-made lines, only those attached to the item go', () => {
    const draft: ItemsPatch = {
      windows: [window('I01'), window('I02')],
      windowOrderItems: [
        newOrderItem({ id: 'id-I01' }, 'system', '板材'),
        newOrderItem({ id: 'id-I02' }, 'system', '配管'),
        newOrderItem({ id: '' }, 'system', '雜項'),
      ],
    };
    expect(removeItem(draft, 'id-I01').windowOrderItems.map((line) => line.label)).toEqual([
      '配管',
      '雜項',
    ]);
  });
});
