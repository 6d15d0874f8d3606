import { describe, expect, test } from 'vitest';
import { newCaseRecord, newCustomer, newSettings } from '../../core/builders';
import type { CaseRecord, CaseStatus } from '../../core/records';
import type { CaseEntry } from '../../core/repository';
import { boardColumns, customerNameOf, filterCases } from './case-filter';

const wang = newCustomer({ id: 'c-wang', name: '王小姐' });
const lee = newCustomer({ id: 'c-lee', name: 'Lee 先生' });
const customers = [wang, lee];

function entry(id: string, fields: Partial<CaseRecord> = {}): CaseEntry {
  const record = { ...newCaseRecord({ id, customerId: wang.id, title: '' }), ...fields };
  return { folder: id, record };
}

const cases = [
  entry('VSC-1', { title: '客廳窗簾', address: '大安區信義路', assignedTo: '阿明' }),
  entry('VSC-2', { customerId: lee.id, title: '主臥捲簾', status: 'measured' }),
  entry('VSC-3', { customerId: 'c-gone', title: '書房百葉', status: 'closed' }),
  entry('VSC-4', { title: '浴室防水', status: 'cancelled', assignedTo: 'Amy' }),
  entry('VSC-5', { customerId: 'c-gone', title: '陽台', status: 'in-production' }),
];

const ids = (entries: readonly CaseEntry[]) => entries.map((kept) => kept.record.id);

describe('customerNameOf', () => {
  test.each([
    [wang.id, '王小姐'],
    ['c-gone', '（未知客戶）'],
  ])('a case of %s is listed under %s', (customerId, name) => {
    expect(customerNameOf({ customerId }, customers)).toBe(name);
  });
});

describe('filterCases', () => {
  test.each([
    ['', false, ['VSC-1', 'VSC-2', 'VSC-5']],
    ['   ', false, ['VSC-1', 'VSC-2', 'VSC-5']],
    ['', true, ['VSC-1', 'VSC-2', 'VSC-3', 'VSC-4', 'VSC-5']],
    ['vsc-2', false, ['VSC-2']],
    ['捲簾', false, ['VSC-2']],
    ['信義路', false, ['VSC-1']],
    ['  LEE ', false, ['VSC-2']],
    ['王小姐', true, ['VSC-1', 'VSC-4']],
    ['阿明', false, ['VSC-1']],
    ['amy', true, ['VSC-4']],
    ['amy', false, []],
    ['VSC-3', false, []],
    ['VSC-3', true, ['VSC-3']],
    ['（未知客戶）', true, ['VSC-3', 'VSC-5']],
    ['未知', false, ['VSC-5']],
    ['沒有這個', true, []],
  ])('search %j with closed shown %s keeps %j, in list order', (search, showClosed, kept) => {
    expect(ids(filterCases(cases, customers, search, showClosed))).toEqual(kept);
  });

  test('texts do not run into each other across fields', () => {
    const joined = [entry('VSC-9', { title: '客廳', address: '窗簾' })];
    expect(filterCases(joined, customers, '客廳窗簾', false)).toEqual([]);
  });

  test('a renamed customer is found under the new name once the book changes', () => {
    filterCases(cases, customers, '王', false);
    const renamed = [{ ...wang, name: '王美玲' }, lee];
    expect(ids(filterCases(cases, renamed, '美玲', false))).toEqual(['VSC-1']);
  });

  test('a hand-edited case without an assignee or address is still found by its title', () => {
    const bare = entry('VSC-8', { title: '玄關鞋櫃' });
    const damaged = { ...bare, record: { ...bare.record } } as CaseEntry;
    delete (damaged.record as Partial<CaseRecord>).assignedTo;
    delete (damaged.record as Partial<CaseRecord>).address;
    expect(ids(filterCases([damaged], customers, '鞋櫃', false))).toEqual(['VSC-8']);
  });
});

describe('filterCases by phone', () => {
  const mobile = newCustomer({ id: 'c-mobile', name: '周小姐', phone: '0912-345-678' });
  const abroad = newCustomer({ id: 'c-abroad', name: '高先生', phone: '+886 933 222 111' });
  const office = newCustomer({ id: 'c-office', name: '許經理', phone: '(02) 2700-1234 分機 56' });
  const wide = newCustomer({ id: 'c-wide', name: '孫太太', phone: '０９５５－７７７－８８８' });
  const book = [mobile, abroad, office, wide];
  const phoned = [
    entry('VSC-11', { customerId: mobile.id, title: '客廳' }),
    entry('VSC-12', { customerId: abroad.id, title: '書房' }),
    entry('VSC-13', { customerId: office.id, title: '會議室' }),
    entry('VSC-14', { customerId: wide.id, title: '主臥' }),
    entry('VSC-15', { customerId: 'c-gone', title: '陽台' }),
  ];

  test.each([
    ['345678', ['VSC-11'], 'the end of a dashed mobile number'],
    ['0912 345', ['VSC-11'], 'spaces in the search are left out'],
    ['0912-345-678', ['VSC-11'], 'the number as stored'],
    ['０９１２３４５６７８', ['VSC-11'], 'full-width digits in the search'],
    ['+886 912 345 678', ['VSC-11'], 'the international form of a stored domestic number'],
    ['0933222111', ['VSC-12'], 'the domestic form of a stored international number'],
    ['886933', ['VSC-12'], 'the international number as it was typed'],
    ['0227001234', ['VSC-13'], 'a number without its parentheses and extension'],
    ['2700 1234', ['VSC-13'], 'a landline without its area code'],
    ['7778', ['VSC-14'], 'four digits of a full-width number'],
    ['778', [], 'fewer than four digits are no phone search'],
    ['001234 56', [], 'the extension is not part of the number'],
    ['0912 王', [], 'digits mixed with other text are no phone search'],
  ])('%j finds %j: %s', (search, kept) => {
    expect(ids(filterCases(phoned, book, search, false))).toEqual(kept);
  });

  test('a phone search still finds the case number and title', () => {
    const numbered = [entry('VSC-20260919-0001', { customerId: mobile.id, title: '2026 翻新' })];
    expect(ids(filterCases(numbered, book, '2026', false))).toEqual(['VSC-20260919-0001']);
  });

  test('a customer whose phone changed is found by the new number once the book changes', () => {
    filterCases(phoned, book, '345678', false);
    const changed = [{ ...mobile, phone: '0910-000-111' }, abroad, office, wide];
    expect(ids(filterCases(phoned, changed, '345678', false))).toEqual([]);
    expect(ids(filterCases(phoned, changed, '000111', false))).toEqual(['VSC-11']);
  });
});

describe('boardColumns', () => {
  const open: CaseStatus[] = [
    'new',
    'measurement-pending',
    'measurement-scheduled',
    'measured',
    'factory-pending',
    'factory-ordered',
    'in-production',
    'installation-scheduled',
    'installed',
  ];

  const board = (
    filtered: readonly CaseEntry[],
    showClosed: boolean,
    changes: Partial<ReturnType<typeof newSettings>> = {},
  ) => boardColumns(filtered, { ...newSettings('沃莎設計'), ...changes }, showClosed);

  test.each([
    [false, open],
    [true, [...open, 'closed', 'cancelled']],
  ])('with closed shown %s the columns follow the workflow order', (showClosed, statuses) => {
    expect(board([], showClosed).map((column) => column.status)).toEqual(statuses);
  });

  test('columns carry the display label and their cases in list order', () => {
    const filtered = [
      entry('VSC-7', { status: 'measured' }),
      entry('VSC-6', { status: 'new' }),
      entry('VSC-5', { status: 'measured' }),
    ];
    const columns = board(filtered, false, { statusLabels: { measured: '量好了' } });
    expect(
      columns
        .filter((column) => column.cards.length > 0)
        .map((column) => [column.label, ids(column.cards)]),
    ).toEqual([
      ['新案件', ['VSC-6']],
      ['量好了', ['VSC-7', 'VSC-5']],
    ]);
  });

  test('a hidden status has no column, and its cases are on none', () => {
    const filtered = filterCases(cases, customers, '', false);
    const columns = board(filtered, false, { hiddenStatuses: ['measured'] });
    expect(columns.map((column) => column.status)).not.toContain('measured');
    expect(columns.flatMap((column) => ids(column.cards))).toEqual(['VSC-1', 'VSC-5']);
  });

  test('closed and cancelled cases come onto their columns when closed are shown', () => {
    const columns = board(filterCases(cases, customers, '', true), true);
    expect(columns.slice(-2).map((column) => [column.label, ids(column.cards)])).toEqual([
      ['已結案', ['VSC-3']],
      ['已取消', ['VSC-4']],
    ]);
  });

  test('a folder without settings gets every open column under its default label', () => {
    expect(boardColumns([], null, false).map((column) => column.label)).toEqual([
      '新案件',
      '待安排丈量',
      '已安排丈量',
      '已完成丈量',
      '待工廠下單',
      '已下單工廠',
      '工廠製作中',
      '已安排安裝',
      '已完成安裝',
    ]);
  });
});
