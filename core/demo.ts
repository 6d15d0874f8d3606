// A small, fixed business to show the program without a data folder. Dates are fixed in
// September 2026 so that screenshots and tests do not drift with today's date.
import { newCaseRecord, newCaseWindow, newCustomer } from './builders';
import type { CaseStatus, CaseWindow, Industry } from './records';
import type { CaseRepository } from './repository';
import { applyStatus } from './workflow';

// 02:00 UTC on the (1 + k)-th of September 2026.
export function demoTime(k: number): string {
  return new Date(Date.UTC(2026, 8, 1 + k, 2)).toISOString();
}

const demoCustomers = [
  { name: '王小姐', phone: '0912-345-678', address: '新北市新店區中正路 100 號' },
  { name: '陳先生', phone: '0933-222-111', address: '台北市內湖區成功路四段 88 號' },
  { name: '林太太', phone: '0955-777-888', address: '桃園市中壢區環中東路 12 號' },
  { name: '張設計師', phone: '0922-000-333', address: '台北市大安區信義路四段 6 號' },
  { name: '吳醫師', phone: '0988-123-456', address: '新北市板橋區文化路二段 200 號' },
  { name: '李小姐', phone: '0966-555-999', address: '台中市西屯區台灣大道三段 99 號' },
];

type DemoCase = {
  title: string;
  status: CaseStatus;
  assignedTo: string;
  nextAction: string;
  quotedAmount: number | null;
  factory: string;
  windows: (Partial<CaseWindow> & Pick<CaseWindow, 'code'>)[];
};

const floorWithMotor = {
  windowType: 'floor',
  isFloorToCeiling: true,
  installMethod: 'box',
  operation: 'electric',
  needsMotorControl: true,
} as const;

const demoCases: DemoCase[] = [
  {
    title: '王宅全室窗簾',
    status: 'in-production',
    assignedTo: '小林',
    nextAction: '9/24 工廠交貨，確認安裝日',
    quotedAmount: 86500,
    factory: '大同窗簾',
    windows: [
      {
        code: 'W01',
        room: '客廳',
        name: '落地窗',
        ...floorWithMotor,
        curtainType: 'double',
        widthCm: 420,
        heightCm: 260,
      },
      {
        code: 'W02',
        room: '主臥',
        name: '一般窗',
        curtainType: 'fabric',
        widthCm: 210,
        heightCm: 180,
        installMethod: 'outside',
      },
      {
        code: 'W03',
        room: '小孩房',
        name: '一般窗',
        curtainType: 'zebra',
        widthCm: 150,
        heightCm: 160,
        installMethod: 'inside',
      },
    ],
  },
  {
    title: '陳宅客廳＋主臥',
    status: 'measurement-scheduled',
    assignedTo: '阿豪',
    nextAction: '9/20 下午 2 點丈量',
    quotedAmount: null,
    factory: '',
    windows: [],
  },
  {
    title: '林宅蜂巢簾',
    status: 'factory-pending',
    assignedTo: '小林',
    nextAction: '等客戶確認布樣後下單',
    quotedAmount: 32000,
    factory: '',
    windows: [
      {
        code: 'W01',
        room: '書房',
        name: '一般窗',
        curtainType: 'honeycomb',
        widthCm: 120,
        heightCm: 140,
        installMethod: 'inside',
      },
      {
        code: 'W02',
        room: '餐廳',
        name: '凸窗',
        windowType: 'bay',
        curtainType: 'honeycomb',
        widthCm: 260,
        heightCm: 150,
      },
    ],
  },
  {
    title: '信義路樣品屋',
    status: 'installation-scheduled',
    assignedTo: 'Kiro',
    nextAction: '9/22 上午安裝，備梯子',
    quotedAmount: 148000,
    factory: '永昌布業',
    windows: [
      {
        code: 'W01',
        room: '客廳',
        name: '落地窗',
        ...floorWithMotor,
        curtainType: 'wave',
        widthCm: 520,
        heightCm: 300,
      },
      {
        code: 'W02',
        room: '主臥',
        name: '落地窗',
        windowType: 'floor',
        curtainType: 'double',
        widthCm: 300,
        heightCm: 280,
        installMethod: 'box',
      },
      {
        code: 'W03',
        room: '次臥',
        name: '一般窗',
        curtainType: 'roller',
        widthCm: 160,
        heightCm: 170,
      },
      {
        code: 'W04',
        room: '書房',
        name: '一般窗',
        curtainType: 'wood-blind',
        widthCm: 140,
        heightCm: 150,
      },
    ],
  },
  {
    title: '吳宅診所窗簾',
    status: 'new',
    assignedTo: '',
    nextAction: '回覆 LINE，約丈量',
    quotedAmount: null,
    factory: '',
    windows: [],
  },
  {
    title: '李宅捲簾更換',
    status: 'installed',
    assignedTo: '阿豪',
    nextAction: '收尾款、請客戶評價',
    quotedAmount: 18500,
    factory: '宏昇軌道',
    windows: [
      {
        code: 'W01',
        room: '客廳',
        name: '一般窗',
        curtainType: 'roller',
        widthCm: 180,
        heightCm: 200,
      },
      {
        code: 'W02',
        room: '陽台',
        name: '落地窗',
        windowType: 'floor',
        curtainType: 'roller',
        widthCm: 240,
        heightCm: 230,
      },
    ],
  },
];

const twoDigits = (n: number) => String(n).padStart(2, '0');

// Runs on a repository over an empty MemoryStorage.
export async function seedDemo(
  repository: CaseRepository,
  industry: Industry = 'curtain',
): Promise<void> {
  const settings = await repository.initialize('沃莎設計', demoTime(0));
  await repository.saveSettings(
    {
      ...settings,
      industry,
      assignees: ['小林', '阿豪', 'Kiro'],
      factories: ['大同窗簾', '永昌布業', '宏昇軌道'],
    },
    demoTime(0),
  );

  const customers = [];
  for (const fields of demoCustomers) {
    const customer = newCustomer({ ...fields, source: 'LINE 詢問' });
    customers.push(await repository.upsertCustomer(customer, demoTime(0)));
  }

  for (const [o, demo] of demoCases.entries()) {
    const customer = customers[o];
    if (!customer) throw new Error(`demo case ${o} has no customer`);
    const isDelivered = demo.status === 'installed' || demo.status === 'installation-scheduled';
    const created = newCaseRecord(
      {
        id: `VSC-202609${twoDigits(10 + o)}-${String(o + 1).padStart(4, '0')}`,
        customerId: customer.id,
        title: demo.title,
        address: customer.address,
        assignedTo: demo.assignedTo,
        windows: demo.windows.map((fields) => newCaseWindow(fields)),
      },
      demoTime(2 * o),
    );
    const staged = applyStatus(created, demo.status, demoTime(2 * o));
    const record = {
      ...staged,
      nextAction: demo.nextAction,
      quotedAmount: demo.quotedAmount,
      factoryName: demo.factory,
      measurementDate: demo.status === 'new' ? null : `2026-09-${twoDigits(3 + o)}`,
      installationDate: isDelivered ? '2026-09-22' : null,
      windowOrderItems: demo.factory
        ? staged.windowOrderItems.map((line, i) => ({
            ...line,
            supplierName: demo.factory,
            orderNumber: `PO-2609${o}${i}`,
            ordered: true,
            orderedAt: demoTime(2 * o + 1),
            received: isDelivered,
          }))
        : staged.windowOrderItems,
    };
    await repository.saveCase(record, customer.name, null, demoTime(2 * o + 3));
  }
}
