import { describe, expect, test } from 'vitest';
import { newCaseWindow } from '../../core/builders';
import type { CasePhoto, CaseWindow } from '../../core/records';
import {
  formatSize,
  initialInput,
  inputChanged,
  inputForNextWindow,
  inputFromWindow,
  type MeasurementInput,
  measuredRowDetail,
  measuredTotals,
  nextWindowCode,
  parseMeasurementInput,
  parseOptionalSize,
  parseQuantity,
  parseSize,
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

describe('parseSize', () => {
  test.each([
    ['180', 'cm', 180],
    ['１８０', 'cm', 180],
    ['１８０．５', 'cm', 180.5],
    ['  180.0004 ', 'cm', 180],
    ['180.0005', 'cm', 180.001],
    ['1800', 'mm', 180],
    ['1805', 'mm', 180.5],
    ['0.005', 'mm', 0.001],
  ] as const)('%s in %s is %f cm', (text, unit, cm) => {
    expect(parseSize(text, unit)).toBe(cm);
  });

  test.each([
    ['0.0004', 'cm', '尺寸過小，請確認輸入單位'],
    ['0.004', 'mm', '尺寸過小，請確認輸入單位'],
    ['0', 'cm', '尺寸必須大於零'],
    ['0.000', 'mm', '尺寸必須大於零'],
    ['9'.repeat(400), 'cm', '尺寸必須大於零'],
    ['-5', 'cm', '請輸入有效的正數尺寸'],
    ['+5', 'cm', '請輸入有效的正數尺寸'],
    ['1e3', 'cm', '請輸入有效的正數尺寸'],
    ['.5', 'cm', '請輸入有效的正數尺寸'],
    ['5.', 'cm', '請輸入有效的正數尺寸'],
    ['1,800', 'mm', '請輸入有效的正數尺寸'],
    ['180cm', 'cm', '請輸入有效的正數尺寸'],
    ['', 'cm', '請輸入有效的正數尺寸'],
  ] as const)('%s in %s fails with %s', (text, unit, message) => {
    expect(() => parseSize(text, unit)).toThrow(message);
  });
});

describe('parseOptionalSize and parseQuantity', () => {
  test.each([
    ['', 0],
    ['  ', 0],
    ['３０', 30],
  ])('box %j is %f cm', (text, cm) => {
    expect(parseOptionalSize(text, 'cm', '窗簾盒寬')).toBe(cm);
  });

  test.each(['0', 'abc', '-1'])('box %j names its field', (text) => {
    expect(() => parseOptionalSize(text, 'cm', '窗簾盒深')).toThrow(
      '窗簾盒深請輸入有效的正數，或留空',
    );
  });

  test.each([
    ['２', 2],
    [' 3 ', 3],
    ['', 1],
    [undefined, 1],
  ])('quantity %j is %i', (text, quantity) => {
    expect(parseQuantity(text)).toBe(quantity);
  });

  test.each(['1.5', '0', '-2', 'two', '1e1'])('quantity %j fails', (text) => {
    expect(() => parseQuantity(text)).toThrow('數量請輸入 1 以上的整數');
  });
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

describe('sizes in the form', () => {
  test.each([
    [0, 'cm', ''],
    [180, 'cm', '180'],
    [180.5, 'mm', '1805'],
    [0.001, 'mm', '0.01'],
    [12.3456, 'cm', '12.346'],
  ] as const)('%f cm shows as %j in %s', (cm, unit, text) => {
    expect(formatSize(cm, unit)).toBe(text);
  });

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
