// One appointment of a case handed to the system calendar, from the editor's working copy.

import type { CaseRecord } from '../../core/records';
import type { CaseRepository } from '../../core/repository';
import type { IndustryTemplate } from '../../core/templates';
import { type AppointmentKind, appointmentLabel, caseAppointments } from '../schedule/appointments';
import { exportCalendar } from '../schedule/export-calendar';

export type { AppointmentKind };

// False when the case has no such appointment (no date), in which case nothing happens, or
// when the user cancelled the save dialog.
export async function exportAppointment(input: {
  record: CaseRecord;
  customerName: string;
  template: IndustryTemplate;
  kind: AppointmentKind;
  repo: CaseRepository;
  root: string | null;
  folder: string;
}): Promise<boolean> {
  const { record, customerName, template, kind } = input;
  const labels = template.progressLabels;
  const event = caseAppointments(record, customerName, labels).find(
    (candidate) => candidate.kind === kind,
  );
  if (!event) return false;
  return exportCalendar(
    input.repo,
    input.root ?? undefined,
    input.folder,
    [event],
    `${record.id}_${appointmentLabel(kind, labels)}.ics`,
    record.attachments.map((attachment) => attachment.relativePath),
  );
}
