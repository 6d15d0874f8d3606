// "更換客戶…" in the basic tab: a customer chosen in a small dialog goes into the working copy, and
// saving moves the case (its folder renamed after the new customer, its files with it).
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { newCustomer } from '../../core/builders';
import type { CaseRecord } from '../../core/records';
import { CaseRepository } from '../../core/repository';
import type { WatchedStorage } from '../../state/testing';
import { renderInFolder } from '../testing';
import { CaseEditor } from './CaseEditor';

const caseId = 'VSC-20260910-0001';
const oldFolder = `cases/${caseId}_王小姐`;
const newFolder = `cases/${caseId}_李先生`;

const lee = newCustomer({ id: 'c-lee', name: '李先生', phone: '0922-000-111' });
const lin = newCustomer({ id: 'c-lin', name: '林太太', phone: '0933-222-333' });

async function openEditor() {
  window.history.replaceState(null, '', '/');
  return renderInFolder(<CaseEditor caseId={caseId} onBack={vi.fn()} />, {
    cases: [{ title: '王宅全室窗簾' }],
    prepare: async (storage) => {
      const repository = new CaseRepository(storage);
      await repository.upsertCustomer(lee);
      await repository.upsertCustomer(lin);
      await repository.writeCaseFile(`${caseId}_王小姐`, 'photos', '客廳.jpg', new Uint8Array(4));
    },
  });
}

async function stored(storage: WatchedStorage, folder: string): Promise<CaseRecord | null> {
  return JSON.parse((await storage.readText(`${folder}/case.json`)) ?? 'null');
}

const saveButton = () => screen.getByRole('button', { name: /^(儲存變更|已儲存)$/ });
const notices = () => within(screen.getByRole('list', { name: 'notices' }));
const options = (box: HTMLElement) =>
  within(box)
    .queryAllByRole('option')
    .map((option) => option.textContent);

async function chooseDialog() {
  fireEvent.click(screen.getByRole('button', { name: '更換客戶…' }));
  return screen.findByRole('dialog', { name: '更換客戶' });
}

async function choose(name: string) {
  const box = await chooseDialog();
  fireEvent.click(within(box).getByRole('option', { name: new RegExp(name) }));
  fireEvent.click(within(box).getByRole('button', { name: '改為這位客戶' }));
  await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('changing the customer of a case', () => {
  test('lists every customer to search by name or phone; the current one cannot be chosen', async () => {
    await openEditor();
    const box = await chooseDialog();
    expect(options(box)).toEqual([
      '王小姐（目前的客戶）未填電話｜1 件案件',
      '李先生0922-000-111',
      '林太太0933-222-333',
    ]);
    expect(within(box).getByRole('option', { name: /王小姐/ })).toBeDisabled();
    const search = within(box).getByRole('searchbox', { name: '搜尋客戶' });
    fireEvent.change(search, { target: { value: '0933 222' } });
    expect(options(box)).toEqual(['林太太0933-222-333']);
    fireEvent.change(search, { target: { value: '李' } });
    expect(options(box)).toEqual(['李先生0922-000-111']);
    fireEvent.change(search, { target: { value: '張' } });
    expect(within(box).getByText('沒有符合的客戶。')).toBeInTheDocument();
    expect(within(box).getByRole('button', { name: '改為這位客戶' })).toBeDisabled();
  });

  test('the choice goes into the working copy; saving moves the case and renames its folder', async () => {
    const { storage } = await openEditor();
    await choose('李先生');
    expect(screen.getByRole('heading', { name: '李先生｜王宅全室窗簾' })).toBeInTheDocument();
    expect(screen.getByText('客戶：李先生')).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent(
      `儲存變更後，案件會從 王小姐 移到 李先生，資料夾改名為 ${caseId}_李先生。`,
    );
    expect(storage.changes).toEqual([]);
    expect(saveButton()).toHaveTextContent('儲存變更');

    fireEvent.click(saveButton());
    expect(await notices().findByText('已儲存')).toBeInTheDocument();
    expect(storage.changes).toEqual([
      `write ${oldFolder}/case.json`,
      `rename ${oldFolder} → ${newFolder}`,
    ]);
    expect(await storage.listDirs('cases')).toEqual([`${caseId}_李先生`]);
    expect((await stored(storage, newFolder))?.customerId).toBe(lee.id);
    expect(await storage.readBytes(`${newFolder}/photos/客廳.jpg`)).toEqual(new Uint8Array(4));
    await waitFor(() => expect(saveButton()).toHaveTextContent('已儲存'));
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
    expect(screen.getByRole('heading', { name: '李先生｜王宅全室窗簾' })).toBeInTheDocument();
  });

  test('"改回原客戶" takes the choice back', async () => {
    await openEditor();
    await choose('林太太');
    fireEvent.click(screen.getByRole('button', { name: '改回原客戶' }));
    expect(screen.getByText('客戶：王小姐')).toBeInTheDocument();
    expect(saveButton()).toHaveTextContent('已儲存');
  });

  test('cancelling a choice asks first and leaves the case as it was', async () => {
    await openEditor();
    const box = await chooseDialog();
    fireEvent.click(within(box).getByRole('option', { name: /李先生/ }));
    fireEvent.click(within(box).getByRole('button', { name: '取消' }));
    const question = await screen.findByRole('alertdialog');
    fireEvent.click(within(question).getByRole('button', { name: '放棄' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(screen.getByText('客戶：王小姐')).toBeInTheDocument();
    expect(saveButton()).toHaveTextContent('已儲存');
  });

  test('Ctrl+S in the dialog takes the chosen customer and saves', async () => {
    const { storage } = await openEditor();
    const box = await chooseDialog();
    fireEvent.click(within(box).getByRole('option', { name: /李先生/ }));
    fireEvent.keyDown(window, { key: 's', ctrlKey: true });
    expect(await notices().findByText('已儲存')).toBeInTheDocument();
    expect((await stored(storage, newFolder))?.customerId).toBe(lee.id);
  });

  test('a case changed on another computer is refused, not renamed, and shown as theirs', async () => {
    const { storage } = await openEditor();
    await choose('李先生');
    const elsewhere = new CaseRepository(storage, () => '2026-09-30T00:00:00.000Z');
    const theirs = await stored(storage, oldFolder);
    if (!theirs) throw new Error('no case');
    await elsewhere.saveCase({ ...theirs, title: '另一台電腦改的' }, '', theirs.updatedAt);
    storage.changes.length = 0;

    fireEvent.click(saveButton());
    expect(
      await notices().findByText(
        `案件 ${caseId} 已被其他裝置修改，請重新載入後再存（已重新載入最新資料）`,
      ),
    ).toBeInTheDocument();
    expect(storage.changes).toEqual([]);
    expect(await storage.listDirs('cases')).toEqual([`${caseId}_王小姐`]);
    expect((await stored(storage, oldFolder))?.customerId).not.toBe(lee.id);
    await waitFor(() =>
      expect(screen.getByRole('heading', { name: /另一台電腦改的$/ })).toBeInTheDocument(),
    );
  });
});
