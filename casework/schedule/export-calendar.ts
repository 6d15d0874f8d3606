// Hands appointments to the system calendar: on the desktop a file in the case folder opened
// with its default application, elsewhere a download.

import type { CaseRepository } from '../../core/repository';
import { caseFilePath } from '../../platform/case-files';
import { isDesktop } from '../../platform/host';
import { openPath } from '../../platform/opener';
import type { AppointmentEvent } from './appointments';
import { buildCalendarText } from './calendar-text';

// Long enough for the browser to have started reading the file.
export const downloadLinkLifetime = 5000;

// The host rejects with plain strings; callers get an Error either way, its message possibly
// empty so that they can put their own fallback in.
function asError(failure: unknown): Error {
  if (failure instanceof Error) return failure;
  return new Error(typeof failure === 'string' ? failure : '');
}

function download(bytes: Uint8Array, fileName: string): void {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'text/calendar' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.append(link);
  try {
    link.click();
  } finally {
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), downloadLinkLifetime);
  }
}

export async function exportCalendar(
  repo: CaseRepository | null | undefined,
  root: string | null | undefined,
  folder: string | null | undefined,
  events: readonly AppointmentEvent[],
  fileName: string,
): Promise<void> {
  try {
    const bytes = new TextEncoder().encode(buildCalendarText(events));
    if (isDesktop() && repo && root && folder) {
      // The copy stays in the case folder but is not listed among the case's attachments.
      const relativePath = await repo.writeCaseFile(folder, 'attachments', fileName, bytes);
      await openPath(caseFilePath(root, folder, relativePath));
      return;
    }
    download(bytes, fileName);
  } catch (failure) {
    throw asError(failure);
  }
}
