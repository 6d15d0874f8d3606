// Merging a duplicate customer into another and deleting a customer without cases, from the
// customer editor; what the folder holds afterwards.
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { newCustomer } from '../../core/builders';
import type { Customer } from '../../core/records';
import { CaseRepository } from '../../core/repository';
import { StorageError } from '../../core/storage/folder-storage';
import type { WatchedStorage } from '../../state/testing';
import { renderInFolder } from '../testing';
import { CustomerList } from './CustomerList';

const lee = newCustomer({ id: 'c-lee', name: '李先生', phone: '0922-000-111' });
const chen = newCustomer({ id: 'c-chen', name: '陳先生' });

// 王小姐 (with case 0001, from the folder's set-up), 李先生 and 陳先生 without cases.
const showList = (prepare?: (storage: WatchedStorage) => Promise<void>) =>
  renderInFolder(<CustomerList onOpenCase={() => {}} />, {
    cases: [{ title: '王宅全室窗簾' }],
    prepare: async (storage) => {
      const repository = new CaseRepository(storage);
      await repository.upsertCustomer(lee);
      await repository.upsertCustomer(chen);
      await prepare?.(storage);
    },
  });

async function storedNames(storage: WatchedStorage): Promise<string[]> {
  const book = JSON.parse((await storage.readText('customers.json')) ?? '{}');
  return book.customers.map((customer: Customer) => customer.name);
}

const rowOf = (name: string) => {
  const row = screen.getByRole('cell', { name }).closest('tr');
  if (!row) throw new Error(`no row for ${name}`);
  return row;
};

async function editorFor(name: string) {
  fireEvent.click(within(rowOf(name)).getByRole('button', { name: '編輯' }));
  return screen.findByRole('dialog', { name: '編輯客戶' });
}

const names = () =>
  within(screen.getByRole('table'))
    .getAllByRole('row')
    .slice(1)
    .map((row) => within(row).getAllByRole('cell')[0]?.textContent);

const notices = () => within(screen.getByRole('list', { name: 'notices' }));

afterEach(() => {
  vi.restoreAllMocks();
});

describe('deleting a customer', () => {
  test('is offered only without cases; with cases the editor says why not', async () => {
    await showList();
    const wang = await editorFor('王小姐');
    expect(within(wang).queryByRole('button', { name: '刪除客戶' })).not.toBeInTheDocument();
    expect(within(wang).getByText(/有 1 件案件，不能刪除/)).toBeInTheDocument();
    fireEvent.click(within(wang).getByRole('button', { name: '取消' }));
    const chenEditor = await editorFor('陳先生');
    expect(within(chenEditor).getByRole('button', { name: '刪除客戶' })).toBeEnabled();
  });

  test('asks first, then removes the customer from the book and the list', async () => {
    const { storage } = await showList();
    const confirm = vi
      .spyOn(window, 'confirm')
      .mockReturnValueOnce(false)
      .mockReturnValueOnce(true);
    const box = await editorFor('陳先生');
    fireEvent.click(within(box).getByRole('button', { name: '刪除客戶' }));
    expect(confirm).toHaveBeenLastCalledWith('確定刪除客戶 陳先生？');
    expect(storage.changes).toEqual([]);
    fireEvent.click(within(box).getByRole('button', { name: '刪除客戶' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(await storedNames(storage)).toEqual(['王小姐', '李先生']);
    expect(names()).toEqual(['王小姐', '李先生']);
    expect(notices().getByText('已刪除客戶 陳先生')).toBeInTheDocument();
  });

  test('a new customer offers neither deleting nor merging', async () => {
    await showList();
    fireEvent.click(screen.getByRole('button', { name: '＋ 新增客戶' }));
    const box = await screen.findByRole('dialog', { name: '新增客戶' });
    expect(within(box).queryByRole('button', { name: '刪除客戶' })).not.toBeInTheDocument();
    expect(within(box).queryByRole('button', { name: /合併/ })).not.toBeInTheDocument();
  });
});

describe('merging a customer into another', () => {
  async function mergeDialogFor(name: string) {
    const editor = await editorFor(name);
    fireEvent.click(within(editor).getByRole('button', { name: '合併到其他客戶…' }));
    return screen.findByRole('dialog', { name: '合併客戶' });
  }

  test('moves the cases to the customer kept and removes the merged one', async () => {
    const { storage } = await showList();
    const box = await mergeDialogFor('王小姐');
    expect(within(box).getByText(/王小姐 的 1 件案件會移到要保留的客戶/)).toBeInTheDocument();
    expect(within(box).getByRole('option', { name: /王小姐/ })).toBeDisabled();
    const merge = () => within(box).getByRole('button', { name: /^合併/ });
    expect(merge()).toBeDisabled();
    fireEvent.change(within(box).getByRole('searchbox'), { target: { value: '0922' } });
    fireEvent.click(within(box).getByRole('option', { name: /李先生/ }));
    expect(merge()).toHaveTextContent('合併到 李先生');
    fireEvent.click(merge());

    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(await storedNames(storage)).toEqual(['李先生', '陳先生']);
    expect(await storage.listDirs('cases')).toEqual(['VSC-20260910-0001_李先生']);
    const moved = JSON.parse(
      (await storage.readText('cases/VSC-20260910-0001_李先生/case.json')) ?? '{}',
    );
    expect(moved).toMatchObject({ customerId: lee.id, title: '王宅全室窗簾' });
    expect(names()).toEqual(['李先生', '陳先生']);
    expect(
      within(rowOf('李先生')).getByRole('button', { name: '王宅全室窗簾' }),
    ).toBeInTheDocument();
    expect(notices().getByText('已將 王小姐 合併到 李先生（移動 1 件案件）')).toBeInTheDocument();
  });

  test('a case that cannot be moved keeps the customer and the dialog', async () => {
    const { storage } = await showList();
    const writeText = storage.writeText.bind(storage);
    vi.spyOn(storage, 'writeText').mockImplementation(async (path, text, replacing) => {
      if (path.endsWith('/case.json')) throw new StorageError('磁碟空間不足，尚未儲存', 'io');
      return writeText(path, text, replacing);
    });
    const box = await mergeDialogFor('王小姐');
    fireEvent.click(within(box).getByRole('option', { name: /李先生/ }));
    fireEvent.click(within(box).getByRole('button', { name: '合併到 李先生' }));
    expect(
      await notices().findByText(
        '案件 VSC-20260910-0001 無法移到 李先生（磁碟空間不足，尚未儲存），客戶 王小姐 沒有刪除',
      ),
    ).toBeInTheDocument();
    expect(screen.getByRole('dialog', { name: '合併客戶' })).toBeInTheDocument();
    await waitFor(() =>
      expect(within(box).getByRole('button', { name: '合併到 李先生' })).toBeEnabled(),
    );
    expect(await storedNames(storage)).toEqual(['王小姐', '李先生', '陳先生']);
    expect(await storage.listDirs('cases')).toEqual(['VSC-20260910-0001_王小姐']);
  });

  test('the only customer has nobody to be merged into', async () => {
    await renderInFolder(<CustomerList onOpenCase={() => {}} />);
    const box = await editorFor('王小姐');
    expect(within(box).queryByRole('button', { name: '合併到其他客戶…' })).not.toBeInTheDocument();
  });
});
