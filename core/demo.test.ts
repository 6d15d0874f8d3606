import { describe, expect, test } from 'vitest';
import { demoTime, seedDemo } from './demo';
import type { Industry } from './records';
import { CaseRepository } from './repository';
import { MemoryStorage } from './storage/memory-storage';

async function seeded(industry?: Industry) {
  const repository = new CaseRepository(new MemoryStorage());
  await seedDemo(repository, industry);
  const cases = await repository.listCases();
  const byId = (id: string) => cases.find((entry) => entry.record.id === id)?.record;
  return { repository, cases, byId };
}

test('demo time k is 02:00 UTC on the (1 + k)-th of September 2026', () => {
  expect([demoTime(0), demoTime(3), demoTime(13)]).toEqual([
    '2026-09-01T02:00:00.000Z',
    '2026-09-04T02:00:00.000Z',
    '2026-09-14T02:00:00.000Z',
  ]);
});

describe.each<Industry>(['curtain', 'generic'])('the %s demo', (industry) => {
  test('has the company, six customers and six cases listed newest first', async () => {
    const { repository, cases } = await seeded(industry);
    const settings = await repository.loadSettings();
    expect(settings).toMatchObject({
      companyName: '沃莎設計',
      industry,
      caseNumberPrefix: 'VSC',
      statusLabels: {},
      hiddenStatuses: [],
      logoPath: null,
      assignees: ['小林', '阿豪', 'Kiro'],
      factories: ['大同窗簾', '永昌布業', '宏昇軌道'],
    });
    const { customers } = await repository.loadCustomers();
    expect(customers.map((c) => c.name)).toEqual([
      '王小姐',
      '陳先生',
      '林太太',
      '張設計師',
      '吳醫師',
      '李小姐',
    ]);
    expect(customers[3]).toMatchObject({
      phone: '0922-000-333',
      address: '台北市大安區信義路四段 6 號',
      source: 'LINE 詢問',
    });
    expect(cases.map((entry) => [entry.folder, entry.record.updatedAt])).toEqual([
      ['VSC-20260915-0006_李小姐', demoTime(13)],
      ['VSC-20260914-0005_吳醫師', demoTime(11)],
      ['VSC-20260913-0004_張設計師', demoTime(9)],
      ['VSC-20260912-0003_林太太', demoTime(7)],
      ['VSC-20260911-0002_陳先生', demoTime(5)],
      ['VSC-20260910-0001_王小姐', demoTime(3)],
    ]);
    expect(cases.every((entry, i) => entry.record.customerId === customers[5 - i]?.id)).toBe(true);
  });

  test('spreads the cases over the workflow with their dates and sub-statuses', async () => {
    const { cases } = await seeded(industry);
    const rows = [...cases]
      .reverse()
      .map(({ record }) => [
        record.status,
        record.measurementStatus,
        record.factoryOrderStatus,
        record.installationStatus,
        record.measurementDate,
        record.installationDate,
        record.quotedAmount,
        record.factoryName,
      ]);
    expect(rows).toEqual([
      ['in-production', 'completed', 'confirmed', 'pending', '2026-09-03', null, 86500, '大同窗簾'],
      [
        'measurement-scheduled',
        'scheduled',
        'not-ordered',
        'pending',
        '2026-09-04',
        null,
        null,
        '',
      ],
      ['factory-pending', 'completed', 'not-ordered', 'pending', '2026-09-05', null, 32000, ''],
      [
        'installation-scheduled',
        'completed',
        'confirmed',
        'scheduled',
        '2026-09-06',
        '2026-09-22',
        148000,
        '永昌布業',
      ],
      ['new', 'pending', 'not-ordered', 'pending', null, null, null, ''],
      [
        'installed',
        'completed',
        'confirmed',
        'completed',
        '2026-09-08',
        '2026-09-22',
        18500,
        '宏昇軌道',
      ],
    ]);
  });

  test('expands the windows into order lines, ordered at the factory where there is one', async () => {
    const { cases, byId } = await seeded(industry);
    const lineCounts = [...cases]
      .reverse()
      .map(({ record }) => [record.windows.length, record.windowOrderItems.length]);
    expect(lineCounts).toEqual([
      [3, 8],
      [0, 0],
      [2, 2],
      [4, 9],
      [0, 0],
      [2, 2],
    ]);
    const wang = byId('VSC-20260910-0001');
    expect(wang?.windowOrderItems.map((line) => `${line.type} ${line.label}`)).toEqual([
      'track W01 落地窗｜軌道',
      'fabric W01 落地窗｜布料',
      'sewing W01 落地窗｜車縫',
      'motor W01 落地窗｜馬達',
      'track W02 一般窗｜軌道',
      'fabric W02 一般窗｜布料',
      'sewing W02 一般窗｜車縫',
      'system W03 一般窗｜系統簾',
    ]);
    expect(wang?.windowOrderItems.map((line) => line.orderNumber)).toEqual(
      ['00', '01', '02', '03', '04', '05', '06', '07'].map((n) => `PO-2609${n}`),
    );
    expect(wang?.windowOrderItems[7]).toMatchObject({
      supplierName: '大同窗簾',
      ordered: true,
      orderedAt: demoTime(1),
      received: false,
    });
    expect(byId('VSC-20260915-0006')?.windowOrderItems[1]).toMatchObject({
      orderNumber: 'PO-260951',
      orderedAt: demoTime(11),
      received: true,
    });
    expect(
      byId('VSC-20260912-0003')?.windowOrderItems.every(
        (line) => !line.ordered && line.supplierName === '',
      ),
    ).toBe(true);
    expect(wang?.windows[0]).toMatchObject({
      code: 'W01',
      room: '客廳',
      windowType: 'floor',
      curtainType: 'double',
      widthCm: 420,
      heightCm: 260,
      isFloorToCeiling: true,
      installMethod: 'box',
      operation: 'electric',
      needsMotorControl: true,
    });
  });
});

test('the demo goes only into an empty folder', async () => {
  const { repository } = await seeded();
  await expect(seedDemo(repository)).rejects.toMatchObject({ message: '此資料夾已經初始化過' });
});
