import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { CaseRecord } from '../../core/records';
import type { WatchedStorage } from '../../state/testing';
import { renderInFolder, testRoot } from '../testing';
import { downloadEndedEvent } from './export-calendar';
import { ScheduleScreen } from './ScheduleScreen';

// Numbered VSC-20260910-0001… in this order; today is Saturday 2026-09-19.
const sample: Partial<CaseRecord>[] = [
  {
    title: '客廳窗簾',
    address: '大安區信義路',
    assignedTo: '阿明',
    measurementDate: '2026-09-15',
    measurementNote: '下午 2:00–4:00',
  },
  {
    title: '主臥捲簾',
    measurementStatus: 'completed',
    measurementDate: '2026-09-01',
    installationDate: '2026-09-19',
  },
  { title: '已結案', status: 'closed', installationDate: '2026-10-01' },
  { title: '書房百葉', customerId: 'c-gone', installationDate: '2026-09-25' },
];

const number = (n: number) => `VSC-20260910-${String(n).padStart(4, '0')}`;

beforeEach(() => {
  // Only the date: the screen and its notices keep their real timers.
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 8, 19, 10));
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function showSchedule(options: Parameters<typeof renderInFolder>[1] = {}) {
  const onOpenCase = vi.fn();
  const opened = await renderInFolder(<ScheduleScreen onOpenCase={onOpenCase} />, options);
  return { onOpenCase, ...opened };
}

const group = (name: RegExp) => screen.getByRole('region', { name });
const rowsIn = (region: HTMLElement) =>
  within(region)
    .queryAllByRole('listitem')
    .map((row) =>
      [...row.querySelectorAll('*')]
        .filter((part) => part.children.length === 0)
        .map((part) => part.textContent),
    );
const exportAll = () => screen.getByRole('button', { name: /📅 匯出全部即將到來/ });
const notices = () =>
  within(screen.getByRole('list', { name: 'notices' }))
    .queryAllByRole('listitem')
    .map((item) => item.textContent);

async function caseFolder(storage: WatchedStorage, caseNumber: string) {
  const folder = (await storage.listDirs('cases')).find((name) => name.startsWith(caseNumber));
  if (!folder) throw new Error(`no folder for ${caseNumber}`);
  return folder;
}

// jsdom has no object URLs and cannot follow a download link; these stand in for the browser.
function fakeDownloads() {
  const blobs = new Map<string, Blob>();
  URL.createObjectURL = vi.fn((blob: Blob) => {
    const url = `blob:schedule-${blobs.size + 1}`;
    blobs.set(url, blob);
    return url;
  });
  URL.revokeObjectURL = vi.fn();
  const downloads: { name: string; blob: Blob | undefined }[] = [];
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
    this: HTMLAnchorElement,
  ) {
    downloads.push({ name: this.download, blob: blobs.get(this.href) });
  });
  return downloads;
}

describe('the schedule', () => {
  test('lists overdue appointments apart, then the upcoming ones by date', async () => {
    await showSchedule({ cases: sample });

    expect(
      screen.getByText(
        '未結案案件的丈量與安裝日期。加入行事曆後，Apple 行事曆／Google 日曆／Outlook 都能提醒。',
      ),
    ).toBeInTheDocument();
    const overdue = group(/^已過期未完成（1）$/);
    expect(rowsIn(overdue)).toEqual([
      [
        '9/15（二）',
        '下午 2:00–4:00',
        '丈量',
        '王小姐｜客廳窗簾',
        '大安區信義路｜阿明',
        '📅 加入行事曆',
      ],
    ]);
    expect(rowsIn(group(/^即將到來$/))).toEqual([
      ['9/19（六）', '未填時段', '安裝', '王小姐｜主臥捲簾', '未填地址', '📅 加入行事曆'],
      ['9/25（五）', '未填時段', '安裝', '（未知客戶）｜書房百葉', '未填地址', '📅 加入行事曆'],
    ]);
    expect(within(overdue).getByText('丈量')).toHaveClass('ui-badge--amber');
    expect(within(group(/^即將到來$/)).getAllByText('安裝')[0]).toHaveClass('ui-badge--green');
    expect(within(overdue).getByRole('button', { name: '📅 加入行事曆' })).toHaveAttribute(
      'title',
      '加入系統行事曆',
    );
    expect(exportAll()).toHaveTextContent('📅 匯出全部即將到來（2）');
    expect(exportAll()).toBeEnabled();
  });

  test('the case part of a row opens its case', async () => {
    const { onOpenCase } = await showSchedule({ cases: sample });
    fireEvent.click(screen.getByRole('button', { name: /（未知客戶）｜書房百葉/ }));
    expect(onOpenCase).toHaveBeenCalledExactlyOnceWith(number(4));
  });

  test.each([
    [
      'nothing scheduled',
      'curtain',
      [],
      '沒有排定的丈量或安裝。到案件的「進度與下單」填日期就會出現在這裡。',
      false,
    ],
    [
      'only overdue appointments, in the generic trade',
      'generic',
      [{ measurementDate: '2026-09-18' }],
      '沒有排定的勘場或施工與驗收。到案件的「進度與下單」填日期就會出現在這裡。',
      true,
    ],
  ])('with %s there is nothing to export', async (_, industry, cases, emptyText, hasOverdue) => {
    await showSchedule({ industry, cases });
    expect(within(group(/^即將到來$/)).getByText(emptyText)).toBeInTheDocument();
    expect(exportAll()).toHaveTextContent('📅 匯出全部即將到來（0）');
    expect(exportAll()).toBeDisabled();
    expect(screen.queryByRole('heading', { name: /已過期未完成/ }) !== null).toBe(hasOverdue);
  });
});

describe('exporting', () => {
  test('all upcoming appointments download as one file, the overdue one left out', async () => {
    const downloads = fakeDownloads();
    await showSchedule({ cases: sample });

    fireEvent.click(exportAll());

    await waitFor(() => expect(notices()).toEqual(['已匯出 2 筆行程']));
    expect(downloads.map((download) => download.name)).toEqual(['行程_2026-09-19.ics']);
    const uids = (await downloads[0]?.blob?.text())?.match(/^UID:.*$/gm);
    expect(uids).toEqual([
      `UID:${number(2)}-install@vossara-case-manager`,
      `UID:${number(4)}-install@vossara-case-manager`,
    ]);
  });

  // The host's save dialog: the notice tells of a file only once the host says it was written.
  test.each([
    { answer: 'saved', path: '/home/me/下載/行程_2026-09-19.ics', told: ['已匯出 2 筆行程'] },
    { answer: 'cancelled', path: null, told: [] },
  ])('exporting all on the desktop is a download; $answer in the save dialog', async (row) => {
    const invoke = vi.fn();
    window.__HOST_INTERNALS__ = { invoke };
    const downloads = fakeDownloads();
    const { storage } = await showSchedule({ cases: sample });

    fireEvent.click(exportAll());
    await waitFor(() => expect(exportAll()).toBeDisabled());
    expect(downloads.map((download) => download.name)).toEqual(['行程_2026-09-19.ics']);
    expect(notices()).toEqual([]);
    window.dispatchEvent(
      new CustomEvent(downloadEndedEvent, {
        detail: { uri: 'blob:schedule-1', path: row.path, error: null },
      }),
    );

    await waitFor(() => expect(exportAll()).toBeEnabled());
    expect(notices()).toEqual(row.told);
    expect(invoke).not.toHaveBeenCalled();
    expect(storage.changes).toEqual([]);
  });

  test('on the desktop one appointment goes into its case folder and is opened', async () => {
    const invoke = vi.fn(async () => null);
    window.__HOST_INTERNALS__ = { invoke };
    const { storage } = await showSchedule({ cases: sample });
    const folder = await caseFolder(storage, number(1));

    fireEvent.click(within(group(/已過期未完成/)).getByRole('button', { name: '📅 加入行事曆' }));

    await waitFor(() => expect(notices()).toEqual(['已產生行事曆事件，請在行事曆程式中確認加入']));
    const path = `cases/${folder}/attachments/${number(1)}_丈量.ics`;
    expect(storage.changes).toEqual([`write ${path}`]);
    expect(await storage.readText(path)).toContain('DTSTART;TZID=Asia/Taipei:20260915T140000');
    expect(invoke).toHaveBeenCalledExactlyOnceWith('plugin:opener|open_path', {
      path: `${testRoot}/${path}`,
    });
  });

  test.each([
    ['無法啟動行事曆程式', '無法啟動行事曆程式'],
    [
      'No application is registered as handling this file',
      '這台電腦沒有可以開啟這種檔案的程式：請安裝能開啟它的程式後再試一次（No application is registered as handling this file）',
    ],
  ])(
    'one appointment failing to open with %j tells where the file was kept',
    async (rejection, why) => {
      window.__HOST_INTERNALS__ = { invoke: () => Promise.reject(rejection) };
      const { storage } = await showSchedule({ cases: sample });
      const folder = await caseFolder(storage, number(2));

      const [button] = within(group(/即將到來/)).getAllByRole('button', { name: '📅 加入行事曆' });
      if (!button) throw new Error('no upcoming row');

      fireEvent.click(button);

      const path = `${testRoot}/cases/${folder}/attachments/${number(2)}_安裝.ics`;
      await waitFor(() =>
        expect(notices()).toEqual([`行事曆檔已存到 ${path}，但無法自動開啟。${why}`]),
      );
      expect(button).toBeEnabled();
    },
  );

  test('exporting one appointment twice keeps one calendar file, not listed as an attachment', async () => {
    window.__HOST_INTERNALS__ = { invoke: vi.fn(async () => null) };
    const { storage } = await showSchedule({ cases: sample });
    const folder = await caseFolder(storage, number(1));
    const button = () =>
      within(group(/已過期未完成/)).getByRole('button', { name: '📅 加入行事曆' });

    for (const times of [1, 2]) {
      fireEvent.click(button());
      await waitFor(() => expect(notices()).toHaveLength(times));
      await waitFor(() => expect(button()).toBeEnabled());
    }

    expect(await storage.listFiles(`cases/${folder}/attachments`)).toEqual([
      `${number(1)}_丈量.ics`,
    ]);
    const stored = JSON.parse((await storage.readText(`cases/${folder}/case.json`)) ?? 'null');
    expect(stored.attachments).toEqual([]);
  });

  test.each([
    ['儲存空間不足', '儲存空間不足'],
    ['', '匯出失敗'],
  ])('the download of all failing shows %j', async (message, notice) => {
    URL.createObjectURL = vi.fn(() => {
      throw new Error(message);
    });
    await showSchedule({ cases: sample });

    fireEvent.click(exportAll());

    await waitFor(() => expect(notices()).toEqual([notice]));
    expect(exportAll()).toBeEnabled();
  });
});
