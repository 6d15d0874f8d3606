import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { CaseRecord } from '../../core/records';
import { toJsonText } from '../../core/repository';
import type { WatchedStorage } from '../../state/testing';
import { renderInFolder } from '../testing';
import { CaseEditor } from './CaseEditor';

const caseId = 'VSC-20260910-0001';
const folder = `cases/${caseId}_王小姐`;
const copyName = 'case.sync-conflict-20260919-101530-ABCDEF7.json';

const readJson = async (storage: WatchedStorage, path: string): Promise<CaseRecord> =>
  JSON.parse((await storage.readText(path)) ?? 'null');

// The other computer's version: its own title and person in charge, saved before ours.
// "same" writes the stored case itself, with an older stamp.
async function withCopy(storage: WatchedStorage, copyText?: string) {
  const stored = await readJson(storage, `${folder}/case.json`);
  const older = { updatedAt: '2026-08-01T00:00:00.000Z' };
  const theirs =
    copyText === 'same'
      ? { ...stored, ...older }
      : { ...stored, ...older, title: '王宅（追加窗簾盒）', assignedTo: '阿豪' };
  const text = copyText === undefined || copyText === 'same' ? toJsonText(theirs) : copyText;
  await storage.writeText(`${folder}/${copyName}`, text);
}

async function openEditor(copyText?: string) {
  const opened = await renderInFolder(<CaseEditor caseId={caseId} onBack={vi.fn()} />, {
    cases: [{ title: '王宅全室窗簾', address: '中正路 100 號' }],
    prepare: (storage) => withCopy(storage, copyText),
  });
  const bar = screen.getByRole('region', { name: `衝突副本 ${copyName}` });
  return { ...opened, bar: within(bar) };
}

const field = (label: string) => screen.getByLabelText(label);
const saveButton = () => screen.getByRole('button', { name: /^(儲存變更|已儲存)$/ });
const notices = () => within(screen.getByRole('list', { name: 'notices' }));
const writes = (storage: WatchedStorage) =>
  storage.changes.filter((change) => !change.startsWith('mkdir'));

afterEach(() => {
  vi.restoreAllMocks();
});

const compare = async (bar: ReturnType<typeof within>) => {
  fireEvent.click(bar.getByRole('button', { name: '比較並套用' }));
  return within(await screen.findByRole('dialog', { name: '比較衝突副本' }));
};

describe('a sync conflict copy of the case', () => {
  test('is named with its time and computer; the fields the user ticks are laid over mine', async () => {
    const { storage, bar } = await openEditor();
    expect(
      bar.getByText(
        '這個案件同步時有兩個版本衝突，其中一個被另存成衝突副本（2026/09/19 10:15:30，較新的修改來自 Syncthing 裝置 ABCDEF7），沒有併進來。',
      ),
    ).toBeInTheDocument();
    fireEvent.change(field('下一步'), { target: { value: '週五前回報價' } });

    const dialog = await compare(bar);
    const rows = dialog.getAllByRole('row').slice(1);
    expect(rows.map((row) => row.textContent)).toEqual([
      '案名王宅全室窗簾王宅（追加窗簾盒）',
      '負責人—阿豪',
    ]);
    const apply = dialog.getByRole('button', { name: '套用勾選的欄位' });
    expect(apply).toBeDisabled();
    fireEvent.click(dialog.getByRole('checkbox', { name: '用副本的負責人' }));
    fireEvent.click(apply);

    expect(await screen.findByText('已套用衝突副本的：負責人。確認後請儲存。')).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(field('負責人')).toHaveValue('阿豪');
    expect(field('案名')).toHaveValue('王宅全室窗簾');
    expect(field('下一步')).toHaveValue('週五前回報價');
    expect(writes(storage)).toEqual([]);

    fireEvent.click(saveButton());
    await waitFor(async () =>
      expect((await readJson(storage, `${folder}/case.json`)).assignedTo).toBe('阿豪'),
    );
    const saved = await readJson(storage, `${folder}/case.json`);
    expect([saved.title, saved.nextAction]).toEqual(['王宅全室窗簾', '週五前回報價']);
    // The copy stays until the user removes it.
    expect(await storage.listFiles(folder)).toContain(copyName);
    expect(screen.getByRole('region', { name: `衝突副本 ${copyName}` })).toBeInTheDocument();
  });

  test('"還原" brings back the working copy from before, while nothing was typed since', async () => {
    const { bar } = await openEditor();
    fireEvent.change(field('案名'), { target: { value: '我的案名' } });
    const dialog = await compare(bar);
    fireEvent.click(dialog.getByRole('checkbox', { name: '用副本的案名' }));
    fireEvent.click(dialog.getByRole('checkbox', { name: '用副本的負責人' }));
    fireEvent.click(dialog.getByRole('button', { name: '套用勾選的欄位' }));
    expect(await screen.findByText(/其中你也改過、以副本為準的：案名。/)).toBeInTheDocument();
    expect(field('案名')).toHaveValue('王宅（追加窗簾盒）');

    fireEvent.click(screen.getByRole('button', { name: '還原' }));
    expect(field('案名')).toHaveValue('我的案名');
    expect(field('負責人')).toHaveValue('');
    expect(screen.queryByText(/已套用衝突副本/)).not.toBeInTheDocument();
  });

  test('a copy that says what is stored says so, and closing changes nothing', async () => {
    const { bar } = await openEditor('same');
    const dialog = await compare(bar);
    expect(dialog.getByText('衝突副本和目前存的版本相同，可以刪除。')).toBeInTheDocument();
    fireEvent.click(dialog.getByRole('button', { name: '取消' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(saveButton()).toBeDisabled();
  });

  test('is removed only after the user confirms, leaving case.json as it was', async () => {
    const { storage, bar } = await openEditor();
    const before = await storage.readText(`${folder}/case.json`);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false);
    fireEvent.click(bar.getByRole('button', { name: '刪除衝突副本' }));
    expect(confirm).toHaveBeenCalledWith(expect.stringContaining(copyName));
    expect(writes(storage)).toEqual([]);

    confirm.mockReturnValueOnce(true);
    fireEvent.click(bar.getByRole('button', { name: '刪除衝突副本' }));
    expect(await notices().findByText('衝突副本已刪除')).toBeInTheDocument();
    await waitFor(() =>
      expect(screen.queryByRole('region', { name: /^衝突副本/ })).not.toBeInTheDocument(),
    );
    expect(writes(storage)).toEqual([`remove ${folder}/${copyName}`]);
    expect(await storage.readText(`${folder}/case.json`)).toBe(before);
  });

  test('a damaged copy is reported by name and changes nothing', async () => {
    const { storage, bar } = await openEditor('{"id": "VSC-');
    fireEvent.click(bar.getByRole('button', { name: '比較並套用' }));
    expect(
      await notices().findByText(
        `${caseId}_王小姐/${copyName} 不是合法的 JSON，可能是同步到一半或被手動改壞`,
      ),
    ).toBeInTheDocument();
    expect(field('案名')).toHaveValue('王宅全室窗簾');
    expect(saveButton()).toBeDisabled();
    expect(writes(storage)).toEqual([]);
  });
});
