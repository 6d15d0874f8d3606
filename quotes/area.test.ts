import { describe, expect, test } from 'vitest';
import { areaSuggestion, minimumCaiOf } from './area';

const window = (widthCm: number, heightCm: number, quantity = 1) => ({
  widthCm,
  heightCm,
  quantity,
});

describe('the area suggested in 才', () => {
  test.each<[string, ReturnType<typeof window>, string | undefined, number]>([
    // 180 × 240 ÷ 918.09 = 47.05…, up to the next tenth.
    ['a window of 180 × 240 cm', window(180, 240), undefined, 47.1],
    ['exactly one 才 stays one', window(30.3, 30.3), undefined, 1],
    ['two pieces count twice the rounded piece', window(100, 100, 2), undefined, 21.8],
    ['a small blind is billed at the minimum the note names', window(60, 90), '基本才數 8', 8],
    ['a full-width minimum with a colon', window(60, 90), '基本才數：６才', 6],
    ['"未滿 N 才以 N 才計" is a minimum too', window(60, 90, 3), '未滿 10 才以 10 才計', 30],
    ['a piece above the minimum keeps its own area', window(180, 240), '最低 5 才', 47.1],
  ])('%s', (_, sizes, note, cai) => {
    expect(areaSuggestion(sizes, '才', note)?.cai).toBe(cai);
  });

  test.each<[string, ReturnType<typeof window> | undefined, string]>([
    ['no window', undefined, '才'],
    ['a window without a width', window(0, 240), '才'],
    ['a window without a height', window(180, Number.NaN), '才'],
    ['a line priced per window', window(180, 240), '窗'],
    ['a line priced per metre', window(180, 240), '米'],
  ])('is not offered for %s', (_, sizes, unit) => {
    expect(areaSuggestion(sizes, unit)).toBeNull();
  });

  test('says how it was reached, and names the minimum when one applies', () => {
    expect(areaSuggestion(window(60, 90, 2), ' 才 ', '基本才數 8')?.explanation).toBe(
      '寬 60 × 高 90 cm ÷ 918.09（1 才 = 30.3 × 30.3 cm），每片無條件進位至 0.1 才；未達基本才數 8 才，每片以 8 才計；× 2 片',
    );
    expect(areaSuggestion(window(180, 240), '才', '基本才數 8')?.explanation).toContain(
      '已達基本才數 8 才',
    );
  });
});

test.each<[string | undefined, number | null]>([
  ['來源：Apex捲簾目錄.pdf，PDF第3頁。\n基本才數 5', 5],
  ['最少計價 3.5 才', 3.5],
  ['來源：Apex捲簾目錄.pdf，PDF第3頁。', null],
  ['基本才數 0', null],
  [undefined, null],
])('the minimum named in %j is %j', (note, minimum) => {
  expect(minimumCaiOf(note)).toBe(minimum);
});
