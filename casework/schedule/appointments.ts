// Measurement visits and installations as calendar appointments, built from a case on demand.
import type { CaseRecord } from '../../core/records';
import type { IndustryTemplate } from '../../core/templates';

export type AppointmentKind = 'measurement' | 'installation';

export type AppointmentEvent = {
  kind: AppointmentKind;
  caseId: string;
  // Stable per case and kind, so a calendar updates the event instead of adding a second one.
  uid: string;
  title: string;
  // YYYY-MM-DD
  date: string;
  // Free text that may name a time slot ("下午 2:00–4:00").
  timeText: string;
  location: string;
  description: string;
};

export type AppointmentLabels = Pick<IndustryTemplate['progressLabels'], 'measure' | 'install'>;

type AppointmentSource = Pick<
  CaseRecord,
  | 'id'
  | 'title'
  | 'address'
  | 'assignedTo'
  | 'nextAction'
  | 'measurementDate'
  | 'measurementNote'
  | 'installationDate'
  | 'installationTime'
>;

const uidDomain = 'vossara-case-manager';

function descriptionOf(record: AppointmentSource): string {
  const lines = [record.id];
  if (record.nextAction.trim()) lines.push(`下一步：${record.nextAction}`);
  if (record.assignedTo.trim()) lines.push(`負責人：${record.assignedTo}`);
  return lines.filter((line) => line !== '').join('\n');
}

export function caseAppointments(
  record: AppointmentSource,
  customerName: string,
  labels: AppointmentLabels,
): AppointmentEvent[] {
  const shared = {
    caseId: record.id,
    location: record.address,
    description: descriptionOf(record),
  };
  const titled = (label: string) => `${label}｜${customerName} ${record.title}`;
  const events: AppointmentEvent[] = [];
  if (record.measurementDate) {
    events.push({
      ...shared,
      kind: 'measurement',
      uid: `${record.id}-measure@${uidDomain}`,
      title: titled(labels.measure),
      date: record.measurementDate,
      timeText: record.measurementNote,
    });
  }
  if (record.installationDate) {
    events.push({
      ...shared,
      kind: 'installation',
      uid: `${record.id}-install@${uidDomain}`,
      title: titled(labels.install),
      date: record.installationDate,
      timeText: record.installationTime,
    });
  }
  return events;
}

// The label an event is shown and filed under ("丈量", "施工與驗收" …).
export function appointmentLabel(kind: AppointmentKind, labels: AppointmentLabels): string {
  return kind === 'measurement' ? labels.measure : labels.install;
}
