import { describe, expect, test } from 'vitest';
import { newCaseRecord } from './builders';
import { type CaseRecord, type CaseStatus, caseStatuses } from './records';
import { applyStatus, statusLabel } from './workflow';

const freshCase = () => newCaseRecord({ id: 'VSC-20260901-0001', customerId: 'c1', title: '王宅' });
const subStatuses = (record: CaseRecord) => [
  record.measurementStatus,
  record.factoryOrderStatus,
  record.installationStatus,
];

describe('applyStatus', () => {
  test.each<[CaseStatus, string[]]>([
    ['new', ['pending', 'not-ordered', 'pending']],
    ['measurement-pending', ['pending', 'not-ordered', 'pending']],
    ['measurement-scheduled', ['scheduled', 'not-ordered', 'pending']],
    ['measured', ['completed', 'not-ordered', 'pending']],
    ['factory-pending', ['completed', 'not-ordered', 'pending']],
    ['factory-ordered', ['completed', 'ordered', 'pending']],
    ['in-production', ['completed', 'confirmed', 'pending']],
    ['installation-scheduled', ['completed', 'confirmed', 'scheduled']],
    ['installed', ['completed', 'confirmed', 'completed']],
    ['closed', ['completed', 'confirmed', 'completed']],
    ['cancelled', ['pending', 'not-ordered', 'pending']],
  ])('a fresh case moved to %s has sub-statuses %j', (status, expected) => {
    const moved = applyStatus(freshCase(), status, '2026-09-02T00:00:00.000Z');
    expect(moved.status).toBe(status);
    expect(subStatuses(moved)).toEqual(expected);
    expect(moved.updatedAt).toBe('2026-09-02T00:00:00.000Z');
  });

  test.each(caseStatuses)('%s never moves a finished sub-status back', (status) => {
    const finished = applyStatus(freshCase(), 'closed');
    expect(subStatuses(applyStatus(finished, status))).toEqual([
      'completed',
      'confirmed',
      'completed',
    ]);
  });

  test('leaves the record it was given untouched', () => {
    const record = freshCase();
    const before = structuredClone(record);
    applyStatus(record, 'closed');
    expect(record).toEqual(before);
  });
});

describe('statusLabel', () => {
  test.each([
    [{ statusLabels: { measured: '已勘場' } }, '已勘場'],
    [{ statusLabels: { installed: '已驗收' } }, '已完成丈量'],
    [{ statusLabels: {} }, '已完成丈量'],
    [{ statusLabels: { measured: '   ' } }, '已完成丈量'],
    [{ statusLabels: { measured: '\u3000' } }, '已完成丈量'],
    [{ statusLabels: { measured: '' } }, '已完成丈量'],
    [null, '已完成丈量'],
    [undefined, '已完成丈量'],
  ])('of measured under %j is %s', (settings, label) => {
    expect(statusLabel('measured', settings)).toBe(label);
  });
});
