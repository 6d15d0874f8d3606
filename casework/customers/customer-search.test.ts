import { describe, expect, test } from 'vitest';
import { newCaseRecord, newCustomer } from '../../core/builders';
import type { Customer } from '../../core/records';
import {
  casesByCustomer,
  customerToSave,
  editableCopy,
  filterByNameOrPhone,
  filterCustomers,
  hasName,
} from './customer-search';

const lin = newCustomer({
  id: 'c-lin',
  name: '林先生',
  phone: '0912-345-678',
  lineName: 'Curtain_Lover',
  email: 'lin.family@example.com',
  address: '台北市大安區和平東路',
  source: '設計師介紹',
  note: '週末才在家',
});
const chen = newCustomer({
  id: 'c-chen',
  name: '陳太太',
  phone: '02-2700-1234',
  lineName: '',
  address: '新北市板橋區',
});
const book = [lin, chen];

const namesFound = (query: string) => filterCustomers(book, query).map((c) => c.name);

describe('filterCustomers', () => {
  test.each([
    { query: 'lover', found: ['林先生'], why: 'part of a LINE name, in any case' },
    { query: '  CURTAIN_ ', found: ['林先生'], why: 'surrounding spaces are ignored' },
    { query: '2700', found: ['陳太太'], why: 'part of a phone number' },
    { query: '板橋', found: ['陳太太'], why: 'part of an address' },
    { query: '太太', found: ['陳太太'], why: 'part of a name' },
    { query: '市', found: ['林先生', '陳太太'], why: 'several matches keep book order' },
    { query: 'family', found: [], why: 'the e-mail is not searched' },
    { query: '設計師', found: [], why: 'the source is not searched' },
    { query: '週末', found: [], why: 'the note is not searched' },
    { query: '   ', found: ['林先生', '陳太太'], why: 'a query of spaces keeps everyone' },
    { query: '', found: ['林先生', '陳太太'], why: 'an empty query keeps everyone' },
  ])('"$query": $why', ({ query, found }) => {
    expect(namesFound(query)).toEqual(found);
  });

  test.each([
    { query: '345678', found: ['林先生'], why: 'digits of a dashed phone' },
    { query: '0912 345', found: ['林先生'], why: 'spaces in the search are left out' },
    { query: '0912-345678', found: ['林先生'], why: 'dashes anywhere in the search' },
    { query: '３４５６７８', found: ['林先生'], why: 'full-width digits in the search' },
    { query: '+886 912 345', found: ['林先生'], why: 'the international form' },
    { query: '0227001234', found: ['陳太太'], why: 'a whole landline without its dashes' },
    { query: '(02) 27001234', found: ['陳太太'], why: 'parentheses in the search' },
    { query: '2 34', found: [], why: 'fewer than four digits are no phone search' },
  ])('"$query" by phone: $why', ({ query, found }) => {
    expect(namesFound(query)).toEqual(found);
  });

  test('a stored phone typed in full-width or international form is found by its digits', () => {
    const wide = newCustomer({ id: 'c-wide', name: '孫太太', phone: '０９５５－７７７－８８８' });
    const abroad = newCustomer({ id: 'c-abroad', name: '高先生', phone: '+886-933-222-111' });
    expect(filterCustomers([wide, abroad], '777888')).toEqual([wide]);
    expect(filterCustomers([wide, abroad], '0933 222')).toEqual([abroad]);
    expect(filterCustomers([wide, abroad], '886933')).toEqual([abroad]);
  });

  test('a customer missing a field in a hand-edited book is matched on the others', () => {
    const partial = { id: 'c-old', name: '舊客戶' } as Customer;
    expect(filterCustomers([partial, chen], '板橋')).toEqual([chen]);
    expect(filterCustomers([partial, chen], '舊')).toEqual([partial]);
  });
});

describe('casesByCustomer', () => {
  test('each customer gets their own cases in the order given', () => {
    const entry = (id: string, customerId: string) => ({
      folder: id,
      record: newCaseRecord({ id, customerId, title: id }),
    });
    const byCustomer = casesByCustomer([
      entry('VSC-3', 'c-lin'),
      entry('VSC-1', 'c-chen'),
      entry('VSC-2', 'c-lin'),
    ]);
    expect(byCustomer.get('c-lin')?.map((r) => r.id)).toEqual(['VSC-3', 'VSC-2']);
    expect(byCustomer.get('c-chen')?.map((r) => r.id)).toEqual(['VSC-1']);
    expect(byCustomer.get('c-nobody')).toBeUndefined();
  });
});

describe('the editor copy', () => {
  test.each([
    { name: '', named: false },
    { name: '   ', named: false },
    { name: ' 林 ', named: true },
  ])('name "$name" counts as a name: $named', ({ name, named }) => {
    expect(hasName(newCustomer({ name }))).toBe(named);
  });

  test('only the name is trimmed for saving', () => {
    const typed = { ...lin, name: '  林先生 ', phone: ' 0912 ', note: '週末\n' };
    expect(customerToSave(typed)).toEqual({ ...typed, name: '林先生' });
  });

  test('missing text fields become empty, the rest is kept', () => {
    const partial = { id: 'c-old', name: '舊客戶', createdAt: '2020-01-01' } as Customer;
    expect(editableCopy(partial)).toEqual({
      id: 'c-old',
      name: '舊客戶',
      phone: '',
      lineName: '',
      email: '',
      address: '',
      source: '',
      note: '',
      createdAt: '2020-01-01',
    });
  });
});

describe('choosing a customer by name or phone', () => {
  const book = [
    newCustomer({
      id: 'a',
      name: '王小姐',
      phone: '0912-345-678',
      lineName: 'lin',
      address: '林口',
    }),
    newCustomer({ id: 'b', name: 'Lin Mei', phone: '(02) 2700 1234' }),
    { id: 'c', name: '舊客戶' } as Customer,
  ];
  const ids = (text: string) => filterByNameOrPhone(book, text).map((customer) => customer.id);

  test.each([
    ['', ['a', 'b', 'c']],
    ['  王 ', ['a']],
    ['lin', ['b']],
    ['林口', []],
    ['0912-345', ['a']],
    ['0912 345678', ['a']],
    ['27001234', ['b']],
    ['02-2700', ['b']],
    ['客', ['c']],
  ])('%j finds %j', (text, expected) => {
    expect(ids(text)).toEqual(expected);
  });
});
