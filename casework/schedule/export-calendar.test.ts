import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { CaseRepository } from '../../core/repository';
import { StorageError } from '../../core/storage/folder-storage';
import { MemoryStorage } from '../../core/storage/memory-storage';
import type { AppointmentEvent } from './appointments';
import { buildCalendarText } from './calendar-text';
import { downloadEndedEvent, downloadLinkLifetime, exportCalendar } from './export-calendar';

const events: AppointmentEvent[] = [
  {
    kind: 'measurement',
    caseId: 'VSC-20260910-0002',
    uid: 'VSC-20260910-0002-measure@vossara-case-manager',
    title: '丈量｜陳先生 陳宅客廳',
    date: '2026-09-04',
    timeText: '下午 2:00–4:00',
    location: '台北市內湖區成功路四段 88 號',
    description: 'VSC-20260910-0002',
  },
];
const folder = 'VSC-20260910-0002_陳先生';
const fileName = 'VSC-20260910-0002_丈量.ics';

function fakeHost(open: () => Promise<unknown> = async () => null) {
  const invoke = vi.fn(open);
  window.__HOST_INTERNALS__ = { invoke };
  return invoke;
}

// jsdom has no object URLs and cannot follow a download link; these stand in for the browser.
function fakeDownloads() {
  const blobs = new Map<string, Blob>();
  let n = 0;
  URL.createObjectURL = vi.fn((blob: Blob) => {
    const url = `blob:calendar-${++n}`;
    blobs.set(url, blob);
    return url;
  });
  URL.revokeObjectURL = vi.fn((url: string) => {
    blobs.delete(url);
  });
  const clicked: { name: string; blob: Blob | undefined; attached: boolean }[] = [];
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
    this: HTMLAnchorElement,
  ) {
    clicked.push({ name: this.download, blob: blobs.get(this.href), attached: this.isConnected });
  });
  return { clicked, blobs };
}

beforeEach(() => {
  vi.useFakeTimers({ now: new Date(Date.UTC(2026, 8, 10, 6, 30)) });
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('exportCalendar as a download', () => {
  const repo = new CaseRepository(new MemoryStorage());

  test('in a plain browser the file is downloaded, and its link released 5 s later', async () => {
    const { clicked, blobs } = fakeDownloads();

    expect(await exportCalendar(repo, '/data', folder, events, fileName)).toBe(true);

    expect(clicked.map(({ name, attached }) => [name, attached])).toEqual([[fileName, true]]);
    const blob = clicked[0]?.blob;
    expect(blob?.type).toBe('text/calendar');
    expect(await blob?.text()).toBe(buildCalendarText(events));
    expect(document.querySelector('a[download]')).toBeNull();

    vi.advanceTimersByTime(downloadLinkLifetime - 1);
    expect(blobs.size).toBe(1);
    vi.advanceTimersByTime(1);
    expect(blobs.size).toBe(0);
  });

  const hostSays = (uri: string, path: string | null, error: string | null = null) =>
    window.dispatchEvent(new CustomEvent(downloadEndedEvent, { detail: { uri, path, error } }));

  // On the desktop the host's save dialog has the last word, whatever was left out of the call.
  test.each([
    ['without a case folder', repo, '/data', null],
    ['without a repository', null, '/data', folder],
    ['without a root', repo, null, folder],
  ])(
    'on the desktop %s: saved only once the host says the file was written',
    async (_, r, root, f) => {
      const invoke = fakeHost();
      const { clicked, blobs } = fakeDownloads();
      let outcome: boolean | undefined;
      const exported = exportCalendar(r, root, f, events, fileName).then((saved) => {
        outcome = saved;
      });
      await vi.waitFor(() => expect(clicked).toHaveLength(1));
      // Another download ending, or the link's usual lifetime passing, settles nothing.
      hostSays('blob:someone-else', '/home/me/下載/別的.ics');
      vi.advanceTimersByTime(downloadLinkLifetime * 10);
      await Promise.resolve();
      expect([outcome, blobs.size]).toEqual([undefined, 1]);

      hostSays('blob:calendar-1', `/home/me/下載/${fileName}`);
      await exported;
      expect([outcome, blobs.size]).toEqual([true, 0]);
      expect(invoke).not.toHaveBeenCalled();
    },
  );

  test.each([
    ['a cancelled save dialog gives false', null, null, false],
    ['a failed write rejects with the reason', null, 'No space left on device', 'rejects'],
  ])('on the desktop %s', async (_, path, error, expected) => {
    fakeHost();
    const { clicked, blobs } = fakeDownloads();
    const exported = exportCalendar(null, null, null, events, fileName);
    await vi.waitFor(() => expect(clicked).toHaveLength(1));
    hostSays('blob:calendar-1', path, error);
    if (expected === 'rejects') {
      await expect(exported).rejects.toThrow('行事曆檔未能儲存：No space left on device');
    } else {
      expect(await exported).toBe(expected);
    }
    expect(blobs.size).toBe(0);
  });

  test('a browser refusing the file fails with its message', async () => {
    URL.createObjectURL = vi.fn(() => {
      throw new Error('記憶體不足');
    });
    await expect(exportCalendar(null, null, null, events, fileName)).rejects.toThrow('記憶體不足');
  });
});

describe('exportCalendar on the desktop', () => {
  // A data folder holding the case the file belongs to.
  const withCase = async () => {
    const storage = new MemoryStorage();
    await storage.mkdir(`cases/${folder}`);
    return storage;
  };

  const kept = (...names: string[]) => names.map((name) => `attachments/${name}`);
  const openedPaths = (invoke: ReturnType<typeof fakeHost>) =>
    invoke.mock.calls.map((call) => ((call as unknown[])[1] as { path: string }).path);

  test.each([
    { kind: 'a first export', before: [], listed: [], stays: fileName, left: [] },
    // Copies that older versions numbered go too.
    {
      kind: 'numbered copies left before',
      before: [fileName, 'VSC-20260910-0002_丈量_2.ics', 'VSC-20260910-0002_丈量_3.ics'],
      listed: [],
      stays: fileName,
      left: [],
    },
    // A file the case lists under that name is the user's own: it stays as it is.
    {
      kind: 'a listed attachment of that name',
      before: [fileName, 'VSC-20260910-0002_丈量_3.ics', '報價.pdf'],
      listed: kept(fileName),
      stays: 'VSC-20260910-0002_丈量_2.ics',
      left: [fileName, '報價.pdf'],
    },
  ])('exported twice after $kind, one calendar copy stays in the case folder', async (row) => {
    const storage = await withCase();
    for (const name of row.before) {
      await storage.writeText(`cases/${folder}/attachments/${name}`, 'older');
    }
    const repo = new CaseRepository(storage);
    const invoke = fakeHost();

    expect(await exportCalendar(repo, '/home/me/案件/', folder, events, fileName, row.listed)).toBe(
      true,
    );
    expect(await exportCalendar(repo, '/home/me/案件', folder, events, fileName, row.listed)).toBe(
      true,
    );

    expect((await storage.listFiles(`cases/${folder}/attachments`)).sort()).toEqual(
      [...row.left, row.stays].sort(),
    );
    const stored = await storage.readText(`cases/${folder}/attachments/${row.stays}`);
    expect(stored).toBe(buildCalendarText(events));
    for (const name of row.left) {
      expect(await storage.readText(`cases/${folder}/attachments/${name}`)).toBe('older');
    }
    const path = `/home/me/案件/cases/${folder}/attachments/${row.stays}`;
    expect(openedPaths(invoke)).toEqual([path, path]);
  });

  // The host rejects with plain texts, possibly empty; the user learns where the file is.
  test.each([
    [
      'No application is registered as handling this file',
      '這台電腦沒有可以開啟這種檔案的程式：請安裝能開啟它的程式後再試一次（No application is registered as handling this file）',
    ],
    ['', ''],
  ])(
    'a host that cannot open %j: the message names where the file was stored',
    async (rejection, told) => {
      const storage = await withCase();
      fakeHost(() => Promise.reject(rejection));

      const failure = await exportCalendar(
        new CaseRepository(storage),
        '/data',
        folder,
        events,
        fileName,
      ).catch((error: unknown) => error);

      expect(failure).toBeInstanceOf(Error);
      expect((failure as Error).message).toBe(
        `行事曆檔已存到 /data/cases/${folder}/attachments/${fileName}，但無法自動開啟。${told}`,
      );
      expect(await storage.exists(`cases/${folder}/attachments/${fileName}`)).toBe(true);
    },
  );

  test('a write that fails opens nothing and passes its message on', async () => {
    const storage = await withCase();
    vi.spyOn(storage, 'writeBytes').mockRejectedValue(new StorageError('磁碟已滿', 'io'));
    const invoke = fakeHost();

    await expect(
      exportCalendar(new CaseRepository(storage), '/data', folder, events, fileName),
    ).rejects.toThrow('磁碟已滿');
    expect(invoke).not.toHaveBeenCalled();
  });
});
