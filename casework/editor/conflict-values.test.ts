import { expect, test } from 'vitest';
import { newCustomer, newSettings } from '../../core/builders';
import { caseStatusLabels } from '../../core/records';
import { shownValue } from './conflict-values';

const settings = {
  ...newSettings('沃莎設計', '2026-09-10T02:00:00.000Z'),
  statusLabels: { new: '剛接洽' },
};
const customers = [newCustomer({ id: 'c1', name: '王小姐' })];

test.each([
  ['title', '王宅', '王宅'],
  ['title', '', '—'],
  ['budget', null, '—'],
  ['budget', 0, '0'],
  ['status', 'new', '剛接洽'],
  ['status', 'measured', caseStatusLabels.measured],
  ['customerId', 'c1', '王小姐'],
  ['customerId', 'c-gone', '（未知客戶）'],
  ['windows', [{ id: 'w1' }, { id: 'w2' }], '2 筆'],
  ['quotes', undefined, '—'],
] as const)('%s %j reads %s', (field, value, text) => {
  expect(shownValue(field, value, settings, customers)).toBe(text);
});
