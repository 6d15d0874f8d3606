import { describe, expect, test } from 'vitest';
import { newCaseRecord } from '../../core/builders';
import type { CaseRecord } from '../../core/records';
import { curtainTemplate, genericTemplate } from '../../core/templates';
import { caseAppointments } from './appointments';

const record = (fields: Partial<CaseRecord> = {}): CaseRecord => ({
  ...newCaseRecord({ id: 'VSC-20260910-0002', customerId: 'c1', title: '陳宅客廳' }),
  address: '台北市內湖區成功路四段 88 號',
  ...fields,
});

describe('caseAppointments', () => {
  test('a case with both dates gives the measurement, then the installation', () => {
    const events = caseAppointments(
      record({
        measurementDate: '2026-09-04',
        measurementNote: '下午 2:00–4:00',
        installationDate: '2026-10-01',
        installationTime: '上午',
        nextAction: '週三前回覆布樣',
        assignedTo: '小林',
      }),
      '陳先生',
      curtainTemplate.progressLabels,
    );
    const shared = {
      caseId: 'VSC-20260910-0002',
      location: '台北市內湖區成功路四段 88 號',
      description: 'VSC-20260910-0002\n下一步：週三前回覆布樣\n負責人：小林',
    };
    expect(events).toEqual([
      {
        ...shared,
        kind: 'measurement',
        uid: 'VSC-20260910-0002-measure@vossara-case-manager',
        title: '丈量｜陳先生 陳宅客廳',
        date: '2026-09-04',
        timeText: '下午 2:00–4:00',
      },
      {
        ...shared,
        kind: 'installation',
        uid: 'VSC-20260910-0002-install@vossara-case-manager',
        title: '安裝｜陳先生 陳宅客廳',
        date: '2026-10-01',
        timeText: '上午',
      },
    ]);
  });

  test.each([
    [{ measurementDate: null, installationDate: null }, []],
    [{ measurementDate: '2026-09-04', installationDate: null }, ['measurement']],
    [{ measurementDate: null, installationDate: '2026-10-01' }, ['installation']],
  ])('only set dates become events: %j', (dates, kinds) => {
    const events = caseAppointments(record(dates), '陳先生', curtainTemplate.progressLabels);
    expect(events.map((event) => event.kind)).toEqual(kinds);
  });

  test('the generic trade names its events by its own labels, and blank details are left out', () => {
    const events = caseAppointments(
      record({ measurementDate: '2026-09-04', installationDate: '2026-10-01', nextAction: '  ' }),
      '',
      genericTemplate.progressLabels,
    );
    expect(events.map((event) => [event.title, event.description])).toEqual([
      ['勘場｜ 陳宅客廳', 'VSC-20260910-0002'],
      ['施工與驗收｜ 陳宅客廳', 'VSC-20260910-0002'],
    ]);
  });
});
