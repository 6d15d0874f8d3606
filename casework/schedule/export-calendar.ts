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

// What the desktop host tells the page once a download it started has ended.
export const downloadEndedEvent = 'vossara:download';
export type DownloadEnded = { uri: string; path: string | null; error: string | null };

// The host rejects with plain strings; callers get an Error either way, its message possibly
// empty so that they can put their own fallback in.
function asError(failure: unknown): Error {
  if (failure instanceof Error) return failure;
  return new Error(typeof failure === 'string' ? failure : '');
}

// On the desktop the host's save dialog decides; false when the user cancelled it. A plain
// browser does not say, so there the file counts as saved once handed over.
async function download(bytes: Uint8Array, fileName: string): Promise<boolean> {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'text/calendar' }));
  const ended = isDesktop() ? downloadEnd(url) : null;
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.append(link);
  try {
    link.click();
  } catch (failure) {
    ended?.stop();
    URL.revokeObjectURL(url);
    throw failure;
  } finally {
    link.remove();
  }
  if (!ended) {
    setTimeout(() => URL.revokeObjectURL(url), downloadLinkLifetime);
    return true;
  }
  // The save dialog may stay open for long: the file is released only once it was read.
  try {
    const { path, error } = await ended.result;
    if (error !== null) throw new Error(`行事曆檔未能儲存：${error}`);
    return path !== null;
  } finally {
    URL.revokeObjectURL(url);
  }
}

function downloadEnd(url: string) {
  let stop = () => {};
  const result = new Promise<DownloadEnded>((resolve) => {
    const listener = (event: Event) => {
      const detail = (event as CustomEvent<DownloadEnded>).detail;
      if (detail?.uri !== url) return;
      stop();
      resolve(detail);
    };
    stop = () => window.removeEventListener(downloadEndedEvent, listener);
    window.addEventListener(downloadEndedEvent, listener);
  });
  return { result, stop };
}

// True once the file was written (and, in a case folder, handed to the calendar program);
// false when the user cancelled the save dialog. `kept` are the paths the case lists as its
// attachments: the calendar file never replaces one of those.
export async function exportCalendar(
  repo: CaseRepository | null | undefined,
  root: string | null | undefined,
  folder: string | null | undefined,
  events: readonly AppointmentEvent[],
  fileName: string,
  kept: readonly string[] = [],
): Promise<boolean> {
  let written: string | null = null;
  try {
    const bytes = new TextEncoder().encode(buildCalendarText(events));
    if (isDesktop() && repo && root && folder) {
      // One copy per case and name stays in the case folder, not listed among its attachments.
      const relativePath = await repo.replaceCaseFile(
        folder,
        'attachments',
        fileName,
        bytes,
        new Set(kept),
      );
      written = caseFilePath(root, folder, relativePath);
      await openPath(written);
      return true;
    }
    return await download(bytes, fileName);
  } catch (failure) {
    const error = asError(failure);
    // Without a calendar program the file is still there for the user to import by hand.
    if (written === null) throw error;
    throw new Error(`行事曆檔已存到 ${written}，但無法自動開啟。${error.message}`.trim());
  }
}
