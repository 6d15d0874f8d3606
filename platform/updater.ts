// Newer versions of the program: the host finds them, checks their signature and installs them;
// the page asks, shows how far the download has come and restarts.
import { isMobileDevice } from '../core/storage/data-folder';
import { type DownloadEvent, freshTally, tallyDownload } from '../core/update-progress';
import { invoke, isDesktop } from './host';

const progressEvent = 'vossara:updater-event';

export type AvailableUpdate = {
  version: string;
  // The release notes; empty when there are none.
  body: string;
  // Downloads, verifies and installs the update, then restarts the program.
  install(progress?: (percent: number) => void): Promise<void>;
};

type Offer = { rid: number; version: string; body?: string | null };

// The host refuses with its message as a plain string.
function failureOf(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  return new Error(typeof reason === 'string' ? reason : '');
}

async function fromHost<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return await invoke<T>(cmd, args);
  } catch (reason) {
    throw failureOf(reason);
  }
}

// Only the desktop program updates itself; elsewhere there is never anything newer to offer.
export async function checkForUpdate(): Promise<AvailableUpdate | null> {
  if (isMobileDevice() || !isDesktop()) return null;
  const offer = await fromHost<Offer | null>('plugin:updater|check');
  if (!offer) return null;
  return {
    version: offer.version,
    body: offer.body ?? '',
    install: (progress) => install(offer.rid, progress),
  };
}

async function install(rid: number, progress?: (percent: number) => void): Promise<void> {
  let tally = freshTally;
  const listener = (event: Event) => {
    const detail = (event as CustomEvent<(DownloadEvent & { rid: unknown }) | null>).detail;
    // The events of an earlier attempt may still be on their way.
    if (!detail || detail.rid !== rid) return;
    const next = tallyDownload(tally, detail);
    tally = next.tally;
    if (next.percent !== undefined) progress?.(next.percent);
  };
  window.addEventListener(progressEvent, listener);
  try {
    await fromHost('plugin:updater|download_and_install', { rid, onEvent: progressEvent });
  } finally {
    window.removeEventListener(progressEvent, listener);
  }
  await fromHost('plugin:process|restart');
}
