// New records with their defaults, field order as they are stored.
import { expandOrderItems } from './order-items';
import {
  type CaseRecord,
  type CaseStatus,
  type CaseWindow,
  type Customer,
  currentSchemaVersion,
  type Industry,
  newId,
  nowStamp,
  type Settings,
} from './records';

export function newSettings(
  companyName: string,
  now: string = nowStamp(),
  industry: Industry = 'curtain',
): Settings {
  return {
    schemaVersion: currentSchemaVersion,
    companyName,
    industry,
    logoPath: null,
    caseNumberPrefix: 'VSC',
    statusLabels: {},
    hiddenStatuses: [],
    assignees: [],
    factories: [],
    createdAt: now,
    updatedAt: now,
  };
}

export function newCustomer(fields: Partial<Customer> = {}): Customer {
  const now = nowStamp();
  return {
    id: newId(),
    name: '',
    phone: '',
    lineName: '',
    email: '',
    address: '',
    source: '',
    note: '',
    createdAt: now,
    updatedAt: now,
    ...fields,
  };
}

export function newCaseWindow(fields: Partial<CaseWindow> & Pick<CaseWindow, 'code'>): CaseWindow {
  return {
    id: newId(),
    name: '一般窗',
    room: '',
    windowType: 'standard',
    curtainType: null,
    widthCm: 0,
    heightCm: 0,
    quantity: 1,
    installMethod: 'unknown',
    operation: 'undecided',
    isFloorToCeiling: false,
    hasCurtainBox: false,
    boxWidthCm: 0,
    boxDepthCm: 0,
    hasInterference: false,
    needsMotorControl: false,
    note: '',
    photos: [],
    ...fields,
  };
}

export type NewCaseFields = {
  id: string;
  customerId: string;
  title: string;
  address?: string;
  status?: CaseStatus;
  assignedTo?: string;
  estimateId?: string | null;
  windows?: CaseWindow[];
};

// A given status is stored as it is; the sub-statuses start at their beginnings either way.
export function newCaseRecord(fields: NewCaseFields, now: string = nowStamp()): CaseRecord {
  const windows = fields.windows ?? [];
  return {
    schemaVersion: currentSchemaVersion,
    id: fields.id,
    customerId: fields.customerId,
    estimateId: fields.estimateId ?? null,
    title: fields.title,
    address: fields.address ?? '',
    status: fields.status ?? 'new',
    assignedTo: fields.assignedTo ?? '',
    budget: null,
    quotedAmount: null,
    factoryOrderStatus: 'not-ordered',
    factoryName: '',
    factoryOrderNumber: '',
    factoryOrderDate: null,
    measurementStatus: 'pending',
    measurementDate: null,
    measurementNote: '',
    installationStatus: 'pending',
    installationDate: null,
    installationTime: '',
    nextAction: '',
    internalNote: '',
    windows,
    windowOrderItems: expandOrderItems(windows),
    attachments: [],
    createdAt: now,
    updatedAt: now,
  };
}
