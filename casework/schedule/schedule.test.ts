import { describe, expect, test } from 'vitest';
import { newCaseRecord, newCustomer } from '../../core/builders';
import type { CaseRecord } from '../../core/records';
import type { CaseEntry } from '../../core/repository';
import { curtainTemplate, genericTemplate } from '../../core/templates';
import { localDateText, rowDateText, scheduleOf } from './schedule';

const wang = newCustomer({ id: 'c-wang', name: '王小姐' });

let next = 0;
function entry(fields: Partial<CaseRecord>): CaseEntry {
  const id = `VSC-20260910-${String(++next).padStart(4, '0')}`;
  const record = {
    ...newCaseRecord({ id, customerId: wang.id, title: `案件 ${next}` }),
    ...fields,
  };
  return { folder: `${id}_王小姐`, record };
}

const today = '2026-09-19';
const rowsOf = (cases: CaseEntry[], template = curtainTemplate) => {
  const { overdue, upcoming } = scheduleOf(cases, [wang], template, today);
  const show = (row: (typeof overdue)[number]) => `${row.date} ${row.title}`;
  return { overdue: overdue.map(show), upcoming: upcoming.map(show) };
};

describe('scheduleOf', () => {
  test('open cases only, done appointments dropped, today counted as upcoming', () => {
    const cases = [
      entry({ title: '已結案', status: 'closed', installationDate: '2026-10-01' }),
      entry({ title: '已取消', status: 'cancelled', measurementDate: '2026-10-02' }),
      entry({
        title: '丈量完成',
        measurementStatus: 'completed',
        measurementDate: '2026-09-01',
        installationDate: '2026-09-19',
      }),
      entry({ title: '安裝完成', installationStatus: 'completed', installationDate: '2026-09-30' }),
      entry({ title: '逾期', measurementDate: '2026-09-18' }),
    ];
    expect(rowsOf(cases)).toEqual({
      overdue: ['2026-09-18 丈量｜王小姐 逾期'],
      upcoming: ['2026-09-19 安裝｜王小姐 丈量完成'],
    });
  });

  test('rows are sorted by date; equal dates keep the order of the cases', () => {
    const cases = [
      entry({ title: 'A', installationDate: '2026-10-05', measurementDate: '2026-09-20' }),
      entry({ title: 'B', measurementDate: '2026-10-05' }),
      entry({ title: 'C', installationDate: '2026-09-25' }),
    ];
    expect(rowsOf(cases, genericTemplate).upcoming).toEqual([
      '2026-09-20 勘場｜王小姐 A',
      '2026-09-25 施工與驗收｜王小姐 C',
      '2026-10-05 施工與驗收｜王小姐 A',
      '2026-10-05 勘場｜王小姐 B',
    ]);
  });

  test('each row carries its case folder, record and customer; a lost customer is unknown', () => {
    const known = entry({ measurementDate: '2026-09-20' });
    const orphan = entry({ customerId: 'deleted', installationDate: '2026-09-21' });
    const { upcoming } = scheduleOf([known, orphan], [wang], curtainTemplate, today);
    expect(upcoming.map((row) => [row.folder, row.record, row.customerName, row.title])).toEqual([
      [known.folder, known.record, '王小姐', `丈量｜王小姐 ${known.record.title}`],
      [orphan.folder, orphan.record, '（未知客戶）', `安裝｜（未知客戶） ${orphan.record.title}`],
    ]);
  });
});

describe('dates', () => {
  test.each([
    ['2026-09-04', '9/4（五）'],
    ['2026-09-20', '9/20（日）'],
    ['2026-12-31', '12/31（四）'],
    ['2027-01-02', '1/2（六）'],
    ['2026-02-30', '2026-02-30'],
    ['下週', '下週'],
  ])('%s reads as %s', (date, text) => {
    expect(rowDateText(date)).toBe(text);
  });

  test('today is the local calendar date', () => {
    expect(localDateText(new Date(2026, 0, 5, 23, 59))).toBe('2026-01-05');
    expect(localDateText(new Date(2026, 11, 31, 0, 0))).toBe('2026-12-31');
    // 07:00 in Taipei, where the tests run, is still the day before in UTC.
    expect(localDateText(new Date('2026-09-19T07:00:00+08:00'))).toBe('2026-09-19');
    expect(localDateText(new Date('2027-01-01T07:00:00+08:00'))).toBe('2027-01-01');
  });
});
