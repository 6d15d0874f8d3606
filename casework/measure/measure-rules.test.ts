import { describe, expect, test } from 'vitest';
import { newCaseRecord, newCaseWindow, newCustomer } from '../../core/builders';
import type { CasePhoto, CaseStatus, CaseWindow } from '../../core/records';
import type { CaseEntry } from '../../core/repository';
import {
  caseChoices,
  firstRefusal,
  implausibleSizesQuestion,
  initialInput,
  inputChanged,
  inputForNextWindow,
  inputFromWindow,
  inputRefusals,
  type MeasurementInput,
  measuredRowDetail,
  measuredTotals,
  nextWindowCode,
  parseMeasurementInput,
  photoPickError,
  savedMessage,
  switchUnit,
} from './measure-rules';

const input = (fields: Partial<MeasurementInput> = {}): MeasurementInput => ({
  ...initialInput(),
  width: '180',
  height: '240',
  ...fields,
});

const photo = (id: string): CasePhoto => ({
  id,
  relativePath: `photos/${id}.jpg`,
  fileName: `${id}.jpg`,
  mimeType: 'image/jpeg',
  size: 10,
  note: '',
  createdAt: '2026-09-10T02:00:00.000Z',
  category: 'front',
  width: 0,
  height: 0,
});

describe('parseMeasurementInput', () => {
  test('trims the texts, names an unnamed window and converts from mm', () => {
    const fields = parseMeasurementInput(
      input({
        room: ' 主臥 ',
        name: '  ',
        width: '１８００',
        height: '2400',
        unit: 'mm',
        note: ' 插座 ',
      }),
    );
    expect(fields).toMatchObject({
      room: '主臥',
      name: '窗戶',
      widthCm: 180,
      heightCm: 240,
      note: '插座',
      quantity: 1,
    });
  });

  test.each([
    [{ hasCurtainBox: true, boxWidth: '', boxDepth: '' }, 0, 0],
    [{ hasCurtainBox: true, boxWidth: '200', boxDepth: '１５' }, 200, 15],
    [{ hasCurtainBox: false, boxWidth: '200', boxDepth: 'x' }, 0, 0],
  ])('curtain box %j is stored as %f × %f', (fields, boxWidthCm, boxDepthCm) => {
    expect(parseMeasurementInput(input(fields))).toMatchObject({ boxWidthCm, boxDepthCm });
  });

  // Each row breaks its own field and every later one, so only order decides the message.
  test.each([
    [{ room: ' ', width: 'x', height: 'x', quantity: '0', boxWidth: 'x' }, '請填寫房間名稱'],
    [{ width: '0', height: 'x', quantity: '0', boxWidth: 'x' }, '尺寸必須大於零'],
    [{ height: '-1', quantity: '0', boxWidth: 'x' }, '請輸入有效的正數尺寸'],
    [{ quantity: '1.5', boxWidth: 'x', boxDepth: 'x' }, '數量請輸入 1 以上的整數'],
    [{ boxWidth: '0', boxDepth: 'x' }, '窗簾盒寬請輸入有效的正數，或留空'],
    [{ boxDepth: 'x' }, '窗簾盒深請輸入有效的正數，或留空'],
  ])('with %j the first error is %s', (fields, message) => {
    expect(() => parseMeasurementInput(input({ hasCurtainBox: true, ...fields }))).toThrow(message);
  });
});

describe('what the form refuses as it is typed', () => {
  test('nothing while the sizes are fine or not typed yet', () => {
    expect(inputRefusals(input())).toEqual({});
    expect(inputRefusals(input({ width: '', height: ' ' }))).toEqual({});
    expect(firstRefusal({})).toBeNull();
  });

  test.each<[Partial<MeasurementInput>, Record<string, string>, string]>([
    [{ room: ' ' }, { room: '請填寫房間名稱' }, '房間：請填寫房間名稱'],
    [{ width: '-5' }, { width: '請輸入有效的正數尺寸' }, '寬：請輸入有效的正數尺寸'],
    [{ height: '1e3' }, { height: '請輸入有效的正數尺寸' }, '高：請輸入有效的正數尺寸'],
    [
      { width: '2500' },
      { width: '尺寸不可超過 2000 公分，請確認輸入單位' },
      '寬：尺寸不可超過 2000 公分，請確認輸入單位',
    ],
    [
      { width: '20001', unit: 'mm' },
      { width: '尺寸不可超過 2000 公分，請確認輸入單位' },
      '寬：尺寸不可超過 2000 公分，請確認輸入單位',
    ],
    [{ quantity: '1.5' }, { quantity: '數量請輸入 1 以上的整數' }, '數量請輸入 1 以上的整數'],
    [
      { hasCurtainBox: true, boxDepth: 'Infinity' },
      { boxDepth: '窗簾盒深請輸入有效的正數，或留空' },
      '窗簾盒深請輸入有效的正數，或留空',
    ],
    [{ hasCurtainBox: false, boxDepth: 'Infinity' }, {}, ''],
    [
      { width: '0', height: '0x10', quantity: '0' },
      {
        width: '尺寸必須大於零',
        height: '請輸入有效的正數尺寸',
        quantity: '數量請輸入 1 以上的整數',
      },
      '寬：尺寸必須大於零',
    ],
  ])('%j is refused as %j; beside the button: %s', (fields, refusals, first) => {
    const found = inputRefusals(input(fields));
    expect(found).toEqual(refusals);
    expect(firstRefusal(found)).toBe(first || null);
  });
});

describe('sizes that look typed in the other unit', () => {
  test.each<[Partial<MeasurementInput>, string[] | null]>([
    [{}, null],
    [
      { width: '1800', height: '700' },
      [
        '寬 1800 公分（超過 600 公分，像是以毫米量的）',
        '高 700 公分（超過 600 公分，像是以毫米量的）',
      ],
    ],
    // Refused already, so not asked about as well.
    [{ width: '2400' }, null],
    [{ width: '601' }, ['寬 601 公分（超過 600 公分，像是以毫米量的）']],
    [{ unit: 'mm', width: '1800', height: '9' }, ['高 9 毫米（不到 10 毫米，像是以公分量的）']],
    [{ unit: 'mm', width: '1800', height: '2400' }, null],
    [
      { hasCurtainBox: true, boxWidth: '700', boxDepth: '' },
      ['窗簾盒寬 700 公分（超過 600 公分，像是以毫米量的）'],
    ],
    [{ hasCurtainBox: false, boxWidth: '700' }, null],
  ])('%j asks about %j', (fields, lines) => {
    const question = implausibleSizesQuestion(input(fields));
    if (lines === null) expect(question).toBeNull();
    else
      expect(question).toBe(
        ['以下尺寸看起來不像所選的單位：', ...lines, '確定照這樣儲存嗎？'].join('\n'),
      );
  });
});

describe('the cases offered for measuring', () => {
  const wang = newCustomer({ id: 'c-wang', name: '王小姐', phone: '0912-345-678' });
  const lee = newCustomer({ id: 'c-lee', name: '李先生', phone: '02 2345 6789' });
  const entry = (id: string, customerId: string, status: CaseStatus, address = ''): CaseEntry => ({
    folder: `${id}_x`,
    record: newCaseRecord({ id, customerId, title: `案 ${id.slice(-1)}`, status, address }),
  });
  // As the state lists them: most recently updated first.
  const cases = [
    entry('VSC-20260910-0005', 'c-lee', 'closed', '新北市板橋區文化路 5 號'),
    entry('VSC-20260910-0004', 'c-wang', 'measurement-scheduled', '台北市信義路 4 號'),
    entry('VSC-20260910-0003', 'c-lee', 'cancelled'),
    entry('VSC-20260910-0002', 'c-lee', 'new', '新北市板橋區文化路 2 號'),
    entry('VSC-20260910-0001', 'c-wang', 'installed'),
  ];
  const ids = (choices: { open: CaseEntry[]; finished: CaseEntry[] }) => [
    choices.open.map((each) => each.record.id.slice(-1)),
    choices.finished.map((each) => each.record.id.slice(-1)),
  ];
  const offered = (search: string, showFinished = false, selected = '') =>
    ids(caseChoices(cases, [wang, lee], search, showFinished, selected));

  test('open cases first; closed and cancelled ones only when asked for', () => {
    expect(offered('')).toEqual([['4', '2', '1'], []]);
    expect(offered('', true)).toEqual([
      ['4', '2', '1'],
      ['5', '3'],
    ]);
  });

  test.each<[string, string, string[][]]>([
    ['the case number', '0002', [['2'], []]],
    ['part of the number in lower case', 'vsc-20260910-000', [['4', '2', '1'], []]],
    ['the customer', '王小姐', [['4', '1'], []]],
    ['the phone as stored', '0912-345', [['4', '1'], []]],
    ['the phone without its dashes', '0912345678', [['4', '1'], []]],
    ['the phone with spaces instead of dashes', '2345 6789', [['2'], []]],
    ['the address', '板橋', [['2'], []]],
    ['full-width text', '０００４', [['4'], []]],
    ['nothing that matches', '高雄', [[], []]],
  ])('searched by %s (%j)', (_by, search, expected) => {
    expect(offered(search)).toEqual(expected);
  });

  test('a search covers the finished cases once they are shown', () => {
    expect(offered('板橋', true)).toEqual([['2'], ['5']]);
  });

  test('the selected case stays offered whatever the search or the switch', () => {
    expect(offered('王小姐', false, 'VSC-20260910-0005')).toEqual([['4', '1'], ['5']]);
    expect(offered('高雄', false, 'VSC-20260910-0002')).toEqual([['2'], []]);
  });
});

describe('sizes in the form', () => {
  test('switching the unit converts what reads as a number and leaves the rest', () => {
    const typed = input({ width: '180.5', height: '２４０', boxWidth: '', boxDepth: '約30' });
    const inMm = switchUnit(typed, 'mm');
    expect(inMm).toMatchObject({
      unit: 'mm',
      width: '1805',
      height: '2400',
      boxWidth: '',
      boxDepth: '約30',
    });
    expect(switchUnit(inMm, 'cm')).toMatchObject({ unit: 'cm', width: '180.5', height: '240' });
    expect(switchUnit(inMm, 'mm')).toBe(inMm);
  });

  test('a stored window fills the form in the chosen unit', () => {
    const window = newCaseWindow({
      code: 'W01',
      widthCm: 180.5,
      heightCm: 240,
      quantity: 3,
      boxWidthCm: 0,
      curtainType: 'roller',
    });
    expect(inputFromWindow(window, 'mm')).toMatchObject({
      width: '1805',
      height: '2400',
      quantity: '3',
      boxWidth: '',
      curtainType: 'roller',
      unit: 'mm',
    });
  });

  test.each<[string, Partial<MeasurementInput>, Partial<MeasurementInput>, boolean]>([
    ['nothing touched', {}, {}, false],
    ['another unit alone', { width: '', height: '' }, { unit: 'mm', width: '', height: '' }, false],
    [
      'the same sizes in another unit',
      { width: '180.5' },
      { unit: 'mm', width: '1805', height: '2400' },
      false,
    ],
    ['another size', {}, { width: '181' }, true],
    ['another size in another unit', {}, { unit: 'mm', width: '1810', height: '2400' }, true],
    ['a note', {}, { note: '冷氣' }, true],
    ['a ticked box', {}, { hasCurtainBox: true }, true],
    ['a curtain type', {}, { curtainType: 'roller' }, true],
  ])('the form changed from what filled it: %s', (_case, filledWith, now, changed) => {
    const filled = input(filledWith);
    expect(inputChanged({ ...filled, ...now }, filled)).toBe(changed);
  });

  test('the next window keeps room, unit, install method, curtain type and operation', () => {
    const measured = input({
      room: '書房',
      name: '東窗',
      unit: 'mm',
      installMethod: 'ceiling',
      curtainType: 'roller',
      operation: 'cord',
      quantity: '3',
      windowType: 'bay',
      note: '冷氣',
      hasCurtainBox: true,
      needsMotorControl: true,
      boxWidth: '200',
    });
    expect(inputForNextWindow(measured)).toEqual({
      ...initialInput(),
      room: '書房',
      unit: 'mm',
      installMethod: 'ceiling',
      curtainType: 'roller',
      operation: 'cord',
    });
  });
});

describe('window codes and photos', () => {
  test.each([
    [[], 'W01'],
    [['W01', 'W03'], 'W02'],
    [['W01', 'W02', 'W04'], 'W03'],
    [['W01', 'W02', 'W03', 'W04'], 'W05'],
    [['W1', 'W02'], 'W01'],
  ])('after %j comes %s', (codes, next) => {
    expect(nextWindowCode(codes.map((code) => ({ code })))).toBe(next);
  });

  const image = { type: 'image/jpeg', size: 1000 };
  test.each([
    [[image, { type: 'image/png', size: 21_000_000 }], 0, '請選擇每張不超過20MB的照片'],
    [[image, { type: 'application/pdf', size: 10 }], 0, '請選擇每張不超過20MB的照片'],
    [[{ type: '', size: 10 }], 0, '請選擇每張不超過20MB的照片'],
    [[{ type: 'image/heic', size: 20_971_520 }], 0, null],
    [[image, image], 4, null],
    [[image, image, image], 4, '每扇窗最多6張照片'],
    [[image], 6, '每扇窗最多6張照片'],
  ])('%j with %i already there: %s', (chosen, alreadyThere, error) => {
    expect(photoPickError(chosen, alreadyThere)).toBe(error);
  });
});

describe('texts', () => {
  const window = newCaseWindow({
    code: 'W02',
    room: '客廳',
    name: '落地窗',
    widthCm: 180.5,
    heightCm: 240,
  });

  test.each([
    [{}, false, '已儲存 客廳・W02：180.5 × 240 公分，0 張照片'],
    [
      { quantity: 2, photos: [photo('a')] },
      true,
      '已更新 客廳・W02：180.5 × 240 公分 × 2，1 張照片',
    ],
  ])('saving %j gives its message', (fields, isUpdate, message) => {
    expect(savedMessage({ ...window, ...fields }, isUpdate)).toBe(message);
  });

  test.each([
    [{}, '180.5 × 240 cm｜簾型未定｜未定'],
    [
      { quantity: 3, curtainType: 'roller', installMethod: 'inside', photos: [photo('a')] },
      '180.5 × 240 cm × 3｜捲簾｜窗框內｜1 張照片',
    ],
  ] as [Partial<CaseWindow>, string][])('the row of %j reads %s', (fields, detail) => {
    expect(measuredRowDetail({ ...window, ...fields })).toBe(detail);
  });

  test.each([
    [[], '尚未丈量'],
    [[1, 1], '共 2 筆'],
    [[1, 3], '共 2 筆，數量合計 4'],
  ])('quantities %j total as %s', (quantities, text) => {
    expect(measuredTotals(quantities.map((quantity) => ({ quantity })))).toBe(text);
  });
});
