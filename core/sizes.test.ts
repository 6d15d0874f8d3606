import { describe, expect, test } from 'vitest';
import {
  convertSizeText,
  formatSize,
  implausibleQuestion,
  implausibleSize,
  labelledReason,
  maxSizeCm,
  parseOptionalSize,
  parseQuantity,
  parseSize,
  quantityRefusal,
  readOptionalSize,
  readQuantity,
  readSize,
  type SizeUnit,
  sizeRefusals,
} from './sizes';

// The one reader of sizes: quick measurement and the item form both go through it.
describe('readSize: each accepted form', () => {
  test.each<[string, string, SizeUnit, number]>([
    ['plain digits', '180', 'cm', 180],
    ['full-width digits', '１８０', 'cm', 180],
    ['a point', '180.5', 'cm', 180.5],
    ['a full-width point', '１８０．５', 'cm', 180.5],
    ['a full-width point between ASCII digits', '180．5', 'cm', 180.5],
    ['spaces around', '  180 ', 'cm', 180],
    ['more than three decimals, rounded half up', '180.0005', 'cm', 180.001],
    ['binary noise below the third decimal', '  180.0004 ', 'cm', 180],
    ['millimetres', '1800', 'mm', 180],
    ['millimetres with a point', '1805', 'mm', 180.5],
    ['the smallest size', '0.005', 'mm', 0.001],
    ['the largest size', String(maxSizeCm), 'cm', maxSizeCm],
    ['the largest size in millimetres', '20000', 'mm', maxSizeCm],
    ['"mm" after the number, whatever unit is chosen', '1800mm', 'cm', 180],
    ['"MM" in capitals', '1800 MM', 'cm', 180],
    ['"公釐" after the number', '1800公釐', 'cm', 180],
    ['"毫米" after the number', '1800 毫米', 'cm', 180],
    ['"cm" after the number, whatever unit is chosen', '180cm', 'mm', 180],
    ['"公分" after the number', '180 公分', 'mm', 180],
    ['full-width "ｃｍ"', '１８０ｃｍ', 'mm', 180],
    ['a point and a unit', '180.5cm', 'cm', 180.5],
  ])('%s: %j in %s is %f cm', (_form, text, unit, cm) => {
    expect(readSize(text, unit)).toMatchObject({ ok: true, cm });
    expect(parseSize(text, unit)).toBe(cm);
  });

  test('the reading says the number and unit as typed, the written unit first', () => {
    expect(readSize('１８００ｍｍ', 'cm')).toEqual({ ok: true, cm: 180, typed: 1800, unit: 'mm' });
    expect(readSize('240', 'cm')).toEqual({ ok: true, cm: 240, typed: 240, unit: 'cm' });
  });
});

describe('readSize: each refused value with its reason', () => {
  test.each<[string, string, SizeUnit, string]>([
    ['a negative size', '-5', 'cm', sizeRefusals.notANumber],
    ['a negative size with a unit', '-5cm', 'cm', sizeRefusals.notANumber],
    ['a plus sign', '+5', 'cm', sizeRefusals.notANumber],
    ['an exponent', '1e3', 'cm', sizeRefusals.notANumber],
    ['a capital exponent', '1E3', 'mm', sizeRefusals.notANumber],
    ['hexadecimal', '0x10', 'cm', sizeRefusals.notANumber],
    ['binary', '0b101', 'cm', sizeRefusals.notANumber],
    ['Infinity', 'Infinity', 'cm', sizeRefusals.notANumber],
    ['NaN', 'NaN', 'cm', sizeRefusals.notANumber],
    ['a leading point', '.5', 'cm', sizeRefusals.notANumber],
    ['a trailing point', '5.', 'cm', sizeRefusals.notANumber],
    ['two points', '1.2.3', 'cm', sizeRefusals.notANumber],
    ['a thousands comma', '1,800', 'mm', sizeRefusals.notANumber],
    ['a unit alone', 'cm', 'cm', sizeRefusals.notANumber],
    ['a unit before the number', 'cm180', 'cm', sizeRefusals.notANumber],
    ['another unit', '1.8m', 'cm', sizeRefusals.notANumber],
    ['words', '約180', 'cm', sizeRefusals.notANumber],
    ['nothing', '', 'cm', sizeRefusals.notANumber],
    ['spaces', '   ', 'cm', sizeRefusals.notANumber],
    ['zero', '0', 'cm', sizeRefusals.notPositive],
    ['zero with decimals', '0.000', 'mm', sizeRefusals.notPositive],
    ['below a thousandth of a centimetre', '0.0004', 'cm', sizeRefusals.tooSmall],
    ['below a thousandth in millimetres', '0.004', 'mm', sizeRefusals.tooSmall],
    ['above 2,000 cm', '2000.001', 'cm', sizeRefusals.tooLarge],
    ['above 2,000 cm in millimetres', '20001', 'mm', sizeRefusals.tooLarge],
    ['above 2,000 cm by its written unit', '2500cm', 'mm', sizeRefusals.tooLarge],
    ['hundreds of digits', '9'.repeat(400), 'cm', sizeRefusals.tooLarge],
  ])('%s: %j in %s is refused with %s', (_value, text, unit, reason) => {
    expect(readSize(text, unit)).toEqual({ ok: false, reason });
    expect(() => parseSize(text, unit)).toThrow(reason);
  });

  test('the reasons', () => {
    expect(sizeRefusals).toEqual({
      notANumber: '請輸入有效的正數尺寸',
      notPositive: '尺寸必須大於零',
      tooSmall: '尺寸過小，請確認輸入單位',
      tooLarge: '尺寸不可超過 2000 公分，請確認輸入單位',
    });
  });
});

describe('optional sizes', () => {
  test.each([
    ['', 0],
    ['  ', 0],
    ['３０', 30],
    ['30cm', 30],
  ])('%j is %f cm', (text, cm) => {
    expect(parseOptionalSize(text, 'cm', '窗簾盒寬')).toBe(cm);
  });

  test.each(['0', 'abc', '-1', '1e3', 'Infinity'])('%j names its field', (text) => {
    expect(readOptionalSize(text, 'cm', '窗簾盒深')).toEqual({
      ok: false,
      reason: '窗簾盒深請輸入有效的正數，或留空',
    });
    expect(() => parseOptionalSize(text, 'cm', '窗簾盒深')).toThrow(
      '窗簾盒深請輸入有效的正數，或留空',
    );
  });

  test('a size too large says so rather than "leave it empty"', () => {
    expect(readOptionalSize('3000', 'cm', '寬')).toEqual({
      ok: false,
      reason: sizeRefusals.tooLarge,
    });
  });
});

describe('quantities', () => {
  test.each<[string | undefined, number]>([
    ['1', 1],
    ['２', 2],
    [' 3 ', 3],
    ['12', 12],
    ['', 1],
    ['  ', 1],
    [undefined, 1],
  ])('%j is %i', (text, quantity) => {
    expect(readQuantity(text)).toEqual({ ok: true, quantity });
    expect(parseQuantity(text)).toBe(quantity);
  });

  test.each(['1.5', '2.0', '0', '-2', '+2', 'two', '1e1', '0x2', 'Infinity', '9'.repeat(30)])(
    '%j is refused',
    (text) => {
      expect(readQuantity(text)).toEqual({ ok: false, reason: quantityRefusal });
      expect(() => parseQuantity(text)).toThrow('數量請輸入 1 以上的整數');
    },
  );
});

describe('sizes shown and converted', () => {
  test.each([
    [0, 'cm', ''],
    [180, 'cm', '180'],
    [180.5, 'mm', '1805'],
    [0.001, 'mm', '0.01'],
    [12.3456, 'cm', '12.346'],
  ] as const)('%f cm shows as %j in %s', (cm, unit, text) => {
    expect(formatSize(cm, unit)).toBe(text);
  });

  test.each<[string, SizeUnit, SizeUnit, string]>([
    ['180.5', 'cm', 'mm', '1805'],
    ['２４０', 'cm', 'mm', '2400'],
    ['1805', 'mm', 'cm', '180.5'],
    ['180', 'cm', 'cm', '180'],
    ['', 'cm', 'mm', ''],
    ['約30', 'cm', 'mm', '約30'],
    ['180cm', 'cm', 'mm', '180cm'],
    ['1e3', 'cm', 'mm', '1e3'],
    ['-5', 'cm', 'mm', '-5'],
  ])('%j typed in %s reads %j in %s', (text, from, to, converted) => {
    expect(convertSizeText(text, from, to)).toBe(converted);
  });
});

describe('sizes that look typed in the other unit', () => {
  test.each<[string, SizeUnit, string | null]>([
    ['600', 'cm', null],
    ['601', 'cm', '寬 601 公分（超過 600 公分，像是以毫米量的）'],
    ['1800', 'cm', '寬 1800 公分（超過 600 公分，像是以毫米量的）'],
    ['10', 'mm', null],
    ['9.5', 'mm', '寬 9.5 毫米（不到 10 毫米，像是以公分量的）'],
    ['5', 'cm', null],
    ['6000', 'mm', null],
    ['1800mm', 'cm', null],
    ['800公分', 'mm', '寬 800 公分（超過 600 公分，像是以毫米量的）'],
    ['', 'cm', null],
    ['abc', 'cm', null],
  ])('%j in %s: %s', (text, unit, line) => {
    expect(implausibleSize('寬', text, unit)).toBe(line);
  });

  test('the question lists each size and asks', () => {
    expect(implausibleQuestion(['寬 800 公分（超過 600 公分，像是以毫米量的）'])).toBe(
      '以下尺寸看起來不像所選的單位：\n寬 800 公分（超過 600 公分，像是以毫米量的）\n確定照這樣儲存嗎？',
    );
  });
});

test('a reason away from its field is led by the field, once', () => {
  expect(labelledReason('寬', '尺寸必須大於零')).toBe('寬：尺寸必須大於零');
  expect(labelledReason('寬', '寬請輸入有效的正數，或留空')).toBe('寬請輸入有效的正數，或留空');
});
