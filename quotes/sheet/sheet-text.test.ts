import { describe, expect, test } from 'vitest';
import {
  companyContactLine,
  signatureMethodLabel,
  signedAtText,
  taxRateLabel,
  textOrDash,
  totalsRows,
} from './sheet-text';

describe('companyContactLine', () => {
  test.each([
    { phone: '02-2345-6789', taxId: '12345678', line: '電話 02-2345-6789\u3000統編 12345678' },
    { phone: '02-2345-6789', taxId: '', line: '電話 02-2345-6789' },
    { phone: '  ', taxId: '12345678', line: '統編 12345678' },
    { phone: '', taxId: '', line: '' },
  ])('phone "$phone" and tax number "$taxId" give "$line"', ({ phone, taxId, line }) => {
    expect(companyContactLine({ phone, taxId })).toBe(line);
  });
});

describe('totalsRows', () => {
  const totals = {
    subtotal: 10_000,
    discount: 0,
    taxRateBasisPoints: 500,
    taxAmount: 500,
    total: 10_500,
  };
  const rows = (fields: Partial<typeof totals>) =>
    totalsRows({ ...totals, ...fields }).map((row) => [row.label, row.amount, row.isTotal]);

  test('a discount shows with a minus sign and a space, and the tax at its rate', () => {
    expect(rows({ discount: 1200, taxAmount: 440, total: 9240 })).toEqual([
      ['未稅小計', 'NT$ 10,000', false],
      ['折扣', '\u2212 NT$ 1,200', false],
      ['營業稅 5%', 'NT$ 440', false],
      ['總計', 'NT$ 9,240', true],
    ]);
  });

  test('no discount and no tax leave only the subtotal and the total', () => {
    expect(rows({ taxRateBasisPoints: 0, taxAmount: 0, total: 10_000 })).toEqual([
      ['未稅小計', 'NT$ 10,000', false],
      ['總計', 'NT$ 10,000', true],
    ]);
  });
});

describe('taxRateLabel', () => {
  test.each([
    [500, '營業稅 5%'],
    [525, '營業稅 5.25%'],
    [1000, '營業稅 10%'],
  ])('%i basis points read "%s"', (basisPoints, label) => {
    expect(taxRateLabel(basisPoints)).toBe(label);
  });
});

describe('signedAtText', () => {
  test.each([
    // Taipei is UTC+8 all year: a signing late in the UTC evening is the next morning there.
    ['2026-09-12T06:30:00.000Z', '2026/9/12 下午2:30'],
    ['2026-09-12T18:05:00.000Z', '2026/9/13 上午2:05'],
    ['2026-09-12T04:00:00.000Z', '2026/9/12 下午12:00'],
    ['2026-09-12T16:00:00.000Z', '2026/9/13 上午12:00'],
  ])('%s shows as %s', (signedAt, shown) => {
    expect(signedAtText(signedAt)).toBe(shown);
  });

  test('a time that cannot be read is shown as stored', () => {
    expect(signedAtText('昨天')).toBe('昨天');
  });
});

test('signatures made in person and online are told apart', () => {
  expect([signatureMethodLabel('in-person'), signatureMethodLabel('line')]).toEqual([
    '當面簽署',
    '線上簽署',
  ]);
});

test.each([
  ['簽約付 50%\n完工付 50%', '簽約付 50%\n完工付 50%'],
  ['', '—'],
  [' \n ', '—'],
])('free text %j prints as %j', (text, printed) => {
  expect(textOrDash(text)).toBe(printed);
});
