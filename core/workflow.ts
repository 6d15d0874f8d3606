// Stage names and how a stage change moves the sub-statuses of a case.
import {
  type CaseRecord,
  type CaseStatus,
  caseStatusLabels,
  nowStamp,
  type Settings,
} from './records';

export function statusLabel(
  status: CaseStatus,
  settings?: Pick<Settings, 'statusLabels'> | null,
): string {
  const custom = settings?.statusLabels?.[status];
  // A name of spaces (typed before blanks were refused, or by hand) would show as nothing.
  return typeof custom === 'string' && custom.trim() !== '' ? custom : caseStatusLabels[status];
}

const measuredBy: ReadonlySet<CaseStatus> = new Set([
  'measured',
  'factory-pending',
  'factory-ordered',
  'in-production',
  'installation-scheduled',
  'installed',
  'closed',
]);
const confirmedBy: ReadonlySet<CaseStatus> = new Set([
  'in-production',
  'installation-scheduled',
  'installed',
  'closed',
]);

// Sub-statuses only ever move forward: going back a stage never undoes a measurement or an order.
export function applyStatus(
  record: CaseRecord,
  status: CaseStatus,
  now: string = nowStamp(),
): CaseRecord {
  let { measurementStatus, factoryOrderStatus, installationStatus } = record;
  if (status === 'measurement-scheduled' && measurementStatus === 'pending') {
    measurementStatus = 'scheduled';
  }
  if (measuredBy.has(status)) measurementStatus = 'completed';
  if (status === 'factory-ordered' && factoryOrderStatus === 'not-ordered') {
    factoryOrderStatus = 'ordered';
  }
  if (confirmedBy.has(status)) factoryOrderStatus = 'confirmed';
  if (status === 'installation-scheduled' && installationStatus === 'pending') {
    installationStatus = 'scheduled';
  }
  if (status === 'installed' || status === 'closed') installationStatus = 'completed';
  return {
    ...record,
    status,
    measurementStatus,
    factoryOrderStatus,
    installationStatus,
    updatedAt: now,
  };
}
