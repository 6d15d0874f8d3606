import { describe, expect, test } from 'vitest';
import { paginateSheet, type SheetHeights } from './sheet-pages';

const range = (from: number, to: number) =>
  Array.from({ length: to - from + 1 }, (_, i) => from + i);

// A page holds 100; the header takes 20 of the first, the line headings 10 of every page with lines.
const sheet = (rows: number[], tail: number[]): SheetHeights => ({
  page: 100,
  lead: 20,
  head: 10,
  rows,
  tail,
});

describe('paginateSheet', () => {
  test('a short quote stays on one page', () => {
    expect(paginateSheet(sheet([10, 10], [20, 20]))).toEqual([{ rows: [0, 1], tail: [0, 1] }]);
  });

  test('lines that do not fit start a page with its own headings, and each closing block stays whole', () => {
    // Page 1: 20 + 10 + 7 × 10 = 100. Page 2: 10 + 3 × 10 + 30 + 30 = 100. The footer goes on.
    expect(paginateSheet(sheet(Array(10).fill(10), [30, 30, 30]))).toEqual([
      { rows: range(0, 6), tail: [] },
      { rows: [7, 8, 9], tail: [0, 1] },
      { rows: [], tail: [2] },
    ]);
  });

  test('a part taller than a page gets a page to itself rather than stopping the rest', () => {
    expect(paginateSheet(sheet([10, 150, 10], [120]))).toEqual([
      { rows: [0], tail: [] },
      { rows: [1], tail: [] },
      { rows: [2], tail: [] },
      { rows: [], tail: [0] },
    ]);
  });

  test('a quote without lines prints its header and closing blocks only', () => {
    expect(paginateSheet(sheet([], [30, 30, 30]))).toEqual([
      { rows: [], tail: [0, 1] },
      { rows: [], tail: [2] },
    ]);
  });
});
