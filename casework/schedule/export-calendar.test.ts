import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { CaseRepository } from '../../core/repository';
import { StorageError } from '../../core/storage/folder-storage';
import { MemoryStorage } from '../../core/storage/memory-storage';
import type { AppointmentEvent } from './appointments';
import { buildCalendarText } from './calendar-text';
import { downloadLinkLifetime, exportCalendar } from './export-calendar';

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

  test.each([
    ['in a plain browser', false, repo, '/data', folder],
    ['on the desktop without a case folder', true, repo, '/data', null],
    ['on the desktop without a repository', true, null, '/data', folder],
    ['on the desktop without a root', true, repo, null, folder],
  ])(
    '%s the file is downloaded, and its link released 5 s later',
    async (_, desktop, r, root, f) => {
      const invoke = vi.fn();
      if (desktop) window.__HOST_INTERNALS__ = { invoke };
      const { clicked, blobs } = fakeDownloads();

      await exportCalendar(r, root, f, events, fileName);

      expect(clicked.map(({ name, attached }) => [name, attached])).toEqual([[fileName, true]]);
      const blob = clicked[0]?.blob;
      expect(blob?.type).toBe('text/calendar');
      expect(await blob?.text()).toBe(buildCalendarText(events));
      expect(invoke).not.toHaveBeenCalled();
      expect(document.querySelector('a[download]')).toBeNull();

      vi.advanceTimersByTime(downloadLinkLifetime - 1);
      expect(blobs.size).toBe(1);
      vi.advanceTimersByTime(1);
      expect(blobs.size).toBe(0);
    },
  );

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

  test('stores the file in the case folder under a free name and opens it', async () => {
    const storage = await withCase();
    const repo = new CaseRepository(storage);
    const invoke = fakeHost();

    await exportCalendar(repo, '/home/me/案件/', folder, events, fileName);
    await exportCalendar(repo, '/home/me/案件', folder, events, fileName);

    const stored = await storage.readText(`cases/${folder}/attachments/${fileName}`);
    expect(stored).toBe(buildCalendarText(events));
    expect(await storage.listFiles(`cases/${folder}/attachments`)).toEqual([
      fileName,
      'VSC-20260910-0002_丈量_2.ics',
    ]);
    expect(invoke.mock.calls).toEqual([
      [
        'plugin:opener|open_path',
        { path: `/home/me/案件/cases/${folder}/attachments/${fileName}` },
      ],
      [
        'plugin:opener|open_path',
        { path: `/home/me/案件/cases/${folder}/attachments/VSC-20260910-0002_丈量_2.ics` },
      ],
    ]);
  });

  // The host rejects with plain texts, possibly empty; the caller then puts in its own words.
  test.each(['沒有可開啟 .ics 的程式', ''])(
    'fails with the host’s message %j after the file was stored',
    async (rejection) => {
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
      expect((failure as Error).message).toBe(rejection);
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
