// How far an update's download has come, told from the host's progress events in whole percent.

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished'; data: Record<string, never> };

export type DownloadTally = { readonly total: number; readonly received: number };

export const freshTally: DownloadTally = { total: 0, received: 0 };

const count = (value: unknown) => (typeof value === 'number' && value > 0 ? value : 0);

// Halves round up: 1 byte of 200 already shows as 1%. A server sending more than it announced
// still stops at 100.
export function downloadPercent(received: number, total: number): number {
  return Math.min(100, Math.round((received * 100) / total));
}

// The tally after `event`, and the percent to show when there is one: a download of unknown size
// shows nothing until it has finished.
export function tallyDownload(
  tally: DownloadTally,
  { event, data }: DownloadEvent,
): { tally: DownloadTally; percent?: number } {
  switch (event) {
    case 'Started':
      return { tally: { ...tally, total: count(data.contentLength) } };
    case 'Progress': {
      const next = { ...tally, received: tally.received + count(data.chunkLength) };
      return next.total === 0
        ? { tally: next }
        : { tally: next, percent: downloadPercent(next.received, next.total) };
    }
    case 'Finished':
      return { tally, percent: 100 };
    default:
      return { tally };
  }
}
