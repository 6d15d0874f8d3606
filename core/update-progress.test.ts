import { describe, expect, test } from 'vitest';
import { type DownloadEvent, downloadPercent, freshTally, tallyDownload } from './update-progress';

const started = (contentLength?: number): DownloadEvent => ({
  event: 'Started',
  data: contentLength === undefined ? {} : { contentLength },
});
const chunk = (chunkLength: number): DownloadEvent => ({
  event: 'Progress',
  data: { chunkLength },
});
const finished: DownloadEvent = { event: 'Finished', data: {} };

// The percents a download shows, event by event.
function shown(events: DownloadEvent[]): number[] {
  let tally = freshTally;
  const percents: number[] = [];
  for (const event of events) {
    const next = tallyDownload(tally, event);
    tally = next.tally;
    if (next.percent !== undefined) percents.push(next.percent);
  }
  return percents;
}

describe('downloadPercent', () => {
  test.each([
    [4, 7, 57],
    [1, 200, 1],
    [3, 200, 2],
    [5, 200, 3],
    [2, 3, 67],
    [0, 7, 0],
    [7, 7, 100],
    [8, 7, 100],
  ])('%i of %i is %i%', (received, total, percent) => {
    expect(downloadPercent(received, total)).toBe(percent);
  });
});

describe('tallyDownload', () => {
  test.each<[string, DownloadEvent[], number[]]>([
    ['unknown size shows nothing until finished', [started(), chunk(4), chunk(3), finished], [100]],
    ['4 of 7', [started(7), chunk(4)], [57]],
    ['1 of 200, a half rounded up', [started(200), chunk(1)], [1]],
    ['0 of 7', [started(7), chunk(0)], [0]],
    ['7 of 7 in two chunks', [started(7), chunk(4), chunk(3), finished], [57, 100, 100]],
    ['a size of 0 counts as unknown', [started(0), chunk(5), finished], [100]],
  ])('%s', (_case, events, percents) => {
    expect(shown(events)).toEqual(percents);
  });
});
