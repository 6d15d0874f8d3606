import { describe, expect, test, vi } from 'vitest';
import { newCaseRecord, newCaseWindow, newCustomer, newSettings } from './builders';

const at = '2026-09-01T02:00:00.000Z';

describe('newSettings', () => {
  test('starts a folder with the stored fields in order and no optional parts', () => {
    const settings = newSettings('沃莎設計', at, 'generic');
    expect(Object.keys(settings)).toEqual([
      'schemaVersion',
      'companyName',
      'industry',
      'logoPath',
      'caseNumberPrefix',
      'statusLabels',
      'hiddenStatuses',
      'assignees',
      'factories',
      'createdAt',
      'updatedAt',
    ]);
    expect(settings).toMatchObject({
      schemaVersion: 1,
      industry: 'generic',
      logoPath: null,
      caseNumberPrefix: 'VSC',
      statusLabels: {},
      createdAt: at,
      updatedAt: at,
    });
    expect(newSettings('x').industry).toBe('curtain');
  });
});

describe('newCustomer', () => {
  test('lays the given fields over empty texts and the current time', () => {
    vi.useFakeTimers({ now: Date.parse(at) });
    const customer = newCustomer({ name: '王小姐', phone: '0912', createdAt: 'then' });
    vi.useRealTimers();
    expect(customer).toMatchObject({
      name: '王小姐',
      phone: '0912',
      lineName: '',
      email: '',
      address: '',
      source: '',
      note: '',
      createdAt: 'then',
      updatedAt: at,
    });
    expect(customer.id).not.toBe(newCustomer().id);
  });
});

describe('newCaseWindow', () => {
  test('gives a plain window ending with its code, and the caller may replace any default', () => {
    const window = newCaseWindow({ code: 'W03', curtainType: 'roller', quantity: 2 });
    expect(Object.keys(window).at(-1)).toBe('code');
    expect(window).toMatchObject({
      name: '一般窗',
      room: '',
      windowType: 'standard',
      curtainType: 'roller',
      widthCm: 0,
      quantity: 2,
      installMethod: 'unknown',
      operation: 'undecided',
      isFloorToCeiling: false,
      needsMotorControl: false,
      photos: [],
      code: 'W03',
    });
    expect(newCaseWindow({ code: 'W01' }).photos).not.toBe(newCaseWindow({ code: 'W01' }).photos);
  });
});

describe('newCaseRecord', () => {
  test('fills the defaults and expands the order lines of the given windows', () => {
    const windows = [newCaseWindow({ code: 'W01', curtainType: 'fabric' })];
    const record = newCaseRecord(
      { id: 'VSC-1', customerId: 'c1', title: '王宅', status: 'installed', windows },
      at,
    );
    expect(record).toMatchObject({
      schemaVersion: 1,
      estimateId: null,
      address: '',
      status: 'installed',
      assignedTo: '',
      budget: null,
      quotedAmount: null,
      factoryOrderStatus: 'not-ordered',
      measurementStatus: 'pending',
      installationStatus: 'pending',
      measurementDate: null,
      windows,
      attachments: [],
      createdAt: at,
      updatedAt: at,
    });
    expect(record.windowOrderItems.map((item) => item.type)).toEqual(['track', 'fabric', 'sewing']);
    expect(record).not.toHaveProperty('quotes');
    expect(Object.keys(record).slice(-3)).toEqual(['attachments', 'createdAt', 'updatedAt']);
  });
});
