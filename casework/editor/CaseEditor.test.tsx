import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { newCaseWindow, newSettings } from '../../core/builders';
import type { CaseRecord } from '../../core/records';
import { CaseRepository } from '../../core/repository';
import { testQuote } from '../../quotes/testing';
import type { WatchedStorage } from '../../state/testing';
import { hasUnsavedEdits } from '../../state/unsaved-edits';
import { renderInFolder } from '../testing';
import { CaseEditor } from './CaseEditor';

const caseId = 'VSC-20260910-0001';
const casePath = `cases/${caseId}_王小姐/case.json`;

async function storedCase(storage: WatchedStorage): Promise<CaseRecord> {
  return JSON.parse((await storage.readText(casePath)) ?? 'null');
}

async function openEditor(
  options: Parameters<typeof renderInFolder>[1] = {},
  onBack = vi.fn(),
  address = '/',
) {
  window.history.replaceState(null, '', address);
  const opened = await renderInFolder(<CaseEditor caseId={caseId} onBack={onBack} />, {
    cases: [{ title: '王宅全室窗簾', address: '中正路 100 號' }],
    ...options,
  });
  return { ...opened, onBack };
}

const saveButton = () => screen.getByRole('button', { name: /^(儲存變更|已儲存)$/ });
const field = (label: string) => screen.getByLabelText(label);
const type = (label: string, value: string) =>
  fireEvent.change(field(label), { target: { value } });
const notices = () => within(screen.getByRole('list', { name: 'notices' }));

afterEach(() => {
  window.history.replaceState(null, '', '/');
  vi.restoreAllMocks();
});

describe('the header and saving', () => {
  test('shows the number, the customer with the title, and every stage', async () => {
    await openEditor({ cases: [{ title: '王宅', status: 'measured' }] });
    expect(screen.getByText(caseId)).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: '王小姐｜王宅' })).toBeInTheDocument();
    const stages = within(screen.getByRole('combobox', { name: '階段' })).getAllByRole('option');
    expect(stages).toHaveLength(11);
    expect(stages[0]).toHaveTextContent('新案件');
    expect(stages[10]).toHaveTextContent('已取消');
    expect(screen.getByRole('combobox', { name: '階段' })).toHaveValue('measured');
  });

  test('typing makes the copy dirty, and typing it back makes it clean again', async () => {
    await openEditor();
    expect(saveButton()).toHaveTextContent('已儲存');
    expect(saveButton()).toBeDisabled();
    type('案名', '王宅全室窗簾＋紗');
    expect(saveButton()).toHaveTextContent('儲存變更');
    expect(saveButton()).toBeEnabled();
    expect(screen.getByRole('heading', { name: '王小姐｜王宅全室窗簾＋紗' })).toBeInTheDocument();
    type('案名', '王宅全室窗簾');
    expect(saveButton()).toHaveTextContent('已儲存');
  });

  test('a new stage moves the sub-statuses in the copy only, until saved', async () => {
    const { storage } = await openEditor();
    fireEvent.change(screen.getByRole('combobox', { name: '階段' }), {
      target: { value: 'installed' },
    });
    expect((await storedCase(storage)).status).toBe('new');
    fireEvent.click(saveButton());
    expect(await notices().findByText('已儲存')).toBeInTheDocument();
    const saved = await storedCase(storage);
    expect([saved.status, saved.installationStatus, saved.measurementStatus]).toEqual([
      'installed',
      'completed',
      'completed',
    ]);
    await waitFor(() => expect(saveButton()).toHaveTextContent('已儲存'));
  });

  test.each([
    { key: 's', ctrlKey: true },
    { key: 'S', metaKey: true },
  ])('%j anywhere saves; with nothing changed it does nothing', async (keys) => {
    const { storage } = await openEditor();
    const unchanged = fireEvent.keyDown(window, keys);
    expect(unchanged).toBe(false);
    expect(notices().queryByText('已儲存')).not.toBeInTheDocument();
    type('下一步', '週三回覆布樣');
    fireEvent.keyDown(document.body, keys);
    expect(await notices().findByText('已儲存')).toBeInTheDocument();
    expect((await storedCase(storage)).nextAction).toBe('週三回覆布樣');
    expect(storage.changes).toEqual([`write ${casePath}`]);
  });

  test.each([
    ['', null],
    ['0', 0],
    ['86500', 86500],
  ])('the budget typed as %j is stored as %j', async (typed, stored) => {
    const { storage } = await openEditor({ cases: [{ budget: 1 }] });
    type('預算（元）', typed);
    fireEvent.click(saveButton());
    await notices().findByText('已儲存');
    expect((await storedCase(storage)).budget).toBe(stored);
  });

  test('an assignee no longer on the list stays on the case', async () => {
    await openEditor({
      cases: [{ assignedTo: '老張' }],
      prepare: async (storage) => {
        const repo = new CaseRepository(storage);
        const settings = (await repo.loadSettings()) ?? newSettings('x');
        await repo.saveSettings({ ...settings, assignees: ['小林', '阿豪'] });
      },
    });
    const assignee = screen.getByRole('combobox', { name: '負責人' });
    expect(assignee).toHaveValue('老張');
    expect(
      within(assignee)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['未指定', '小林', '阿豪', '老張']);
    expect(saveButton()).toBeDisabled();
  });
});

describe('the save key with a dialog open over the case', () => {
  const bedroom = newCaseWindow({
    id: 'w1',
    code: 'W01',
    room: '主臥',
    name: '大窗',
    widthCm: 100,
  });
  const itemForm = () => screen.getByRole('dialog', { name: /^W0\d 窗戶資料$/ });

  test.each([
    { opened: 'a new window', open: '＋ 新增窗戶', code: 'W02' },
    { opened: 'a changed window', open: '編輯', code: 'W01' },
  ])('with the item form of $opened, the case is stored with the form in it', async (row) => {
    const { storage } = await openEditor(
      { cases: [{ windows: [bedroom] }] },
      vi.fn(),
      '/?tab=窗戶',
    );
    fireEvent.click(screen.getAllByRole('button', { name: row.open })[0] as HTMLElement);
    const form = itemForm();
    fireEvent.change(within(form).getByLabelText('空間'), { target: { value: '書房' } });
    fireEvent.change(within(form).getByLabelText('寬 (cm)'), { target: { value: '215' } });
    fireEvent.keyDown(within(form).getByLabelText('寬 (cm)'), { key: 's', ctrlKey: true });

    expect(await notices().findByText('已儲存')).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    const saved = (await storedCase(storage)).windows.find((item) => item.code === row.code);
    expect([saved?.room, saved?.widthCm]).toEqual(['書房', 215]);
    expect(storage.changes).toEqual([`write ${casePath}`]);
  });

  test.each([
    {
      dialog: 'the quote editor',
      tab: '報價',
      open: '＋ 新增報價（從窗戶預填）',
      name: `${caseId}-Q1 編輯報價`,
      hint: '請先在對話框中按「儲存報價」',
    },
    {
      dialog: 'the in-person signing',
      tab: '報價',
      quoteFirst: true,
      open: '當面簽名',
      name: `${caseId}-Q1 當面簽名`,
      hint: '請先在對話框中按「確認簽署」或關閉對話框',
    },
  ])('with $dialog open, nothing is stored and the hint shows', async (row) => {
    const { storage } = await openEditor(
      { cases: [{ windows: [bedroom], quotes: row.quoteFirst ? [testQuote(caseId, 1)] : [] }] },
      vi.fn(),
    );
    type('下一步', '週三回覆布樣');
    fireEvent.click(screen.getByRole('tab', { name: row.tab }));
    fireEvent.click(screen.getAllByRole('button', { name: row.open })[0] as HTMLElement);
    const dialog = await screen.findByRole('dialog', { name: row.name });

    fireEvent.keyDown(dialog, { key: 's', metaKey: true });
    expect(await notices().findByText(row.hint)).toBeInTheDocument();
    expect(screen.getByRole('dialog', { name: row.name })).toBeInTheDocument();
    expect(storage.changes).toEqual([]);
    expect(saveButton()).toHaveTextContent('儲存變更');

    // Once the dialog is gone the same key stores the case.
    fireEvent.click(within(dialog).getByRole('button', { name: '取消' }));
    fireEvent.keyDown(document.body, { key: 's', ctrlKey: true });
    expect(await notices().findByText('已儲存')).toBeInTheDocument();
    expect((await storedCase(storage)).nextAction).toBe('週三回覆布樣');
  });
});

describe('leaving', () => {
  test('with unsaved edits the user is asked, and a "no" keeps the editor open', async () => {
    const { onBack } = await openEditor();
    fireEvent.click(screen.getByRole('button', { name: '← 案件清單' }));
    expect(onBack).toHaveBeenCalledTimes(1);
    type('施工地址', '北新路');
    const confirm = vi
      .spyOn(window, 'confirm')
      .mockReturnValueOnce(false)
      .mockReturnValueOnce(true);
    fireEvent.click(screen.getByRole('button', { name: '← 案件清單' }));
    expect(confirm).toHaveBeenCalledWith('有尚未儲存的變更，確定要離開？');
    expect(onBack).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: '← 案件清單' }));
    expect(onBack).toHaveBeenCalledTimes(2);
  });

  test('closing the window counts the edits from the first one until saved or gone', async () => {
    await openEditor();
    expect(hasUnsavedEdits()).toBe(false);
    type('案名', '王宅全室窗簾＋紗');
    expect(hasUnsavedEdits()).toBe(true);
    type('案名', '王宅全室窗簾');
    expect(hasUnsavedEdits()).toBe(false);
    type('施工地址', '北新路');
    fireEvent.click(saveButton());
    await waitFor(() => expect(saveButton()).toHaveTextContent('已儲存'));
    await waitFor(() => expect(hasUnsavedEdits()).toBe(false));
    type('施工地址', '南京路');
    expect(hasUnsavedEdits()).toBe(true);
    cleanup();
    expect(hasUnsavedEdits()).toBe(false);
  });

  test('a number that is not in the folder shows only the way back', async () => {
    const onBack = vi.fn();
    await renderInFolder(<CaseEditor caseId="VSC-20990101-0001" onBack={onBack} />);
    expect(screen.getByText('找不到案件 VSC-20990101-0001。')).toBeInTheDocument();
    expect(screen.queryByRole('tab')).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '回清單' }));
    expect(onBack).toHaveBeenCalled();
  });
});

describe('tabs', () => {
  test.each([
    { address: '/?tab=備註', industry: 'curtain', selected: '備註' },
    { address: '/?tab=窗戶', industry: 'curtain', selected: '窗戶' },
    { address: '/?tab=項目', industry: 'curtain', selected: '基本資料' },
    { address: '/?tab=項目', industry: 'generic', selected: '項目' },
  ])(
    '$address with the $industry trade opens on "$selected"',
    async ({ address, industry, selected }) => {
      await openEditor({ industry }, vi.fn(), address);
      expect(screen.getByRole('tab', { selected: true })).toHaveTextContent(selected);
      expect(screen.getAllByRole('tab').map((tab) => tab.textContent)).toEqual([
        '基本資料',
        industry === 'generic' ? '項目' : '窗戶',
        '報價',
        '進度與下單',
        '照片與附件',
        '備註',
      ]);
    },
  );

  test('switching tabs keeps the working copy', async () => {
    await openEditor();
    type('案名', '改過的案名');
    fireEvent.click(screen.getByRole('tab', { name: '備註' }));
    fireEvent.change(screen.getByLabelText('內部備註（客戶看不到）'), {
      target: { value: '怕吵' },
    });
    fireEvent.click(screen.getByRole('tab', { name: '基本資料' }));
    expect(field('案名')).toHaveValue('改過的案名');
    fireEvent.click(screen.getByRole('tab', { name: '備註' }));
    expect(screen.getByLabelText('內部備註（客戶看不到）')).toHaveValue('怕吵');
  });

  test('deleting the case removes its folder and goes back to the list', async () => {
    const { storage, onBack } = await openEditor({}, vi.fn(), '/?tab=備註');
    fireEvent.click(screen.getByRole('button', { name: '刪除案件…' }));
    const dialog = screen.getByRole('dialog', { name: '刪除案件' });
    expect(dialog).toHaveTextContent(
      `會刪除整個案件資料夾 ${caseId}_王小姐，包含照片與附件。此動作無法復原。`,
    );
    fireEvent.click(within(dialog).getByRole('button', { name: '取消' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '刪除案件…' }));
    fireEvent.click(screen.getByRole('button', { name: '確定刪除' }));
    await waitFor(() => expect(onBack).toHaveBeenCalled());
    expect(await storage.listDirs('cases')).toEqual([]);
    expect(notices().getByText('案件已刪除')).toBeInTheDocument();
  });
});

describe('another computer saved the same case', () => {
  async function theyChange(storage: WatchedStorage, fields: Partial<CaseRecord>) {
    const repo = new CaseRepository(storage);
    const entry = await repo.loadCase(caseId);
    if (!entry) throw new Error('case missing');
    await repo.saveCase({ ...entry.record, ...fields }, '', entry.record.updatedAt);
  }

  test('the save is refused, their version shows, and mine can be laid over it', async () => {
    const { storage } = await openEditor();
    type('案名', '我的案名');
    type('下一步', '我的下一步');
    await theyChange(storage, { title: '他的案名', assignedTo: '小林' });
    storage.changes.length = 0;
    fireEvent.click(saveButton());
    expect(
      await notices().findByText(
        `案件 ${caseId} 已被其他裝置修改，請重新載入後再存（已重新載入最新資料）`,
      ),
    ).toBeInTheDocument();
    const bar = await screen.findByRole('alert');
    expect(bar).toHaveTextContent('另一台電腦已更新這個案件，你的變更尚未儲存。');
    expect(bar).toHaveTextContent('兩邊都改過：案名');
    expect(field('案名')).toHaveValue('他的案名');
    expect(saveButton()).toHaveTextContent('已儲存');
    // Set aside, not saved: closing the window still asks.
    expect(hasUnsavedEdits()).toBe(true);

    fireEvent.click(within(bar).getByRole('button', { name: '套用我的變更' }));
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(field('案名')).toHaveValue('我的案名');
    expect(field('下一步')).toHaveValue('我的下一步');
    expect(field('負責人')).toHaveValue('小林');
    expect(storage.changes.filter((change) => change.startsWith('write'))).toEqual([]);

    fireEvent.click(saveButton());
    await waitFor(async () => expect((await storedCase(storage)).title).toBe('我的案名'));
    const saved = await storedCase(storage);
    expect([saved.nextAction, saved.assignedTo]).toEqual(['我的下一步', '小林']);
  });

  test('"捨棄" drops the kept edits and keeps their version', async () => {
    const { storage } = await openEditor();
    type('案名', '我的案名');
    await theyChange(storage, { title: '他的案名' });
    fireEvent.click(saveButton());
    fireEvent.click(await screen.findByRole('button', { name: '捨棄' }));
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(hasUnsavedEdits()).toBe(false);
    expect(field('案名')).toHaveValue('他的案名');
    expect(saveButton()).toBeDisabled();
  });
});
