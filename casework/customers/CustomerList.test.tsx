import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { newCustomer } from '../../core/builders';
import type { Customer } from '../../core/records';
import { CaseRepository } from '../../core/repository';
import { StorageError } from '../../core/storage/folder-storage';
import { testWorld, WatchedStorage } from '../../state/testing';
import { rowsToFill } from '../../ui';
import { EndInSight, renderInFolder } from '../testing';
import { CustomerList } from './CustomerList';

const chen = newCustomer({
  id: 'c-chen',
  name: '陳先生',
  phone: '02-2700-1234',
  lineName: 'chen_home',
  address: '新北市板橋區',
  createdAt: '2026-09-05T12:00:00.000',
});

async function storedCustomers(storage: WatchedStorage): Promise<Customer[]> {
  return JSON.parse((await storage.readText('customers.json')) ?? '{}').customers;
}

const addChen = async (storage: WatchedStorage) => {
  await new CaseRepository(storage).upsertCustomer(chen);
};

const names = () =>
  within(screen.getByRole('table'))
    .getAllByRole('row')
    .slice(1)
    .map((row) => within(row).getAllByRole('cell')[0]?.textContent);

const rowOf = (name: string) => {
  const row = screen.getByRole('cell', { name }).closest('tr');
  if (!row) throw new Error(`no row for ${name}`);
  return row;
};

function cellOf(name: string, column: string): HTMLElement {
  const headers = screen.getAllByRole('columnheader').map((header) => header.textContent);
  const cell = within(rowOf(name)).getAllByRole('cell')[headers.indexOf(column)];
  if (!cell) throw new Error(`no column ${column}`);
  return cell;
}

const dialog = (name: string) => screen.findByRole('dialog', { name });
const field = (box: HTMLElement, label: string) => within(box).getByLabelText(label);
const type = (element: HTMLElement, value: string) =>
  fireEvent.change(element, { target: { value } });
const saveButton = (box: HTMLElement) => within(box).getByRole('button', { name: '儲存' });
const notices = () =>
  within(screen.getByRole('list', { name: 'notices' })).queryAllByRole('listitem');

async function editorFor(name: string) {
  fireEvent.click(within(rowOf(name)).getByRole('button', { name: '編輯' }));
  return dialog('編輯客戶');
}

const showList = (options: Parameters<typeof renderInFolder>[1] = {}) =>
  renderInFolder(<CustomerList onOpenCase={() => {}} />, options);

describe('the table', () => {
  test('shows each customer in book order with contact details, dashes for what is missing', async () => {
    await showList({ prepare: addChen });
    expect(names()).toEqual(['王小姐', '陳先生']);
    expect(
      ['電話', 'LINE', '地址', '案件', '建立'].map(
        (column) => cellOf('陳先生', column).textContent,
      ),
    ).toEqual(['02-2700-1234', 'chen_home', '新北市板橋區', '—', '2026/09/05']);
    expect(['電話', 'LINE', '地址'].map((column) => cellOf('王小姐', column).textContent)).toEqual([
      '—',
      '—',
      '—',
    ]);
  });

  test('cases show as buttons, most recently updated first, and open their case', async () => {
    const onOpenCase = vi.fn();
    await renderInFolder(<CustomerList onOpenCase={onOpenCase} />, {
      cases: [{}, {}, {}],
      prepare: async (storage) => {
        await addChen(storage);
        // Touched later than the rest, so that recency differs from folder order.
        for (const [id, stamp] of [
          ['VSC-20260910-0001', '2026-09-12T02:00:00.000Z'],
          ['VSC-20260910-0002', '2026-09-15T02:00:00.000Z'],
        ] as const) {
          const repository = new CaseRepository(storage, () => stamp);
          const entry = await repository.loadCase(id);
          if (!entry) throw new Error(`no case ${id}`);
          await repository.saveCase(entry.record, '', entry.record.updatedAt);
        }
      },
    });
    const buttons = within(cellOf('王小姐', '案件')).getAllByRole('button');
    expect(buttons.map((button) => button.textContent)).toEqual(['案件 2', '案件 1', '案件 3']);
    expect(within(cellOf('陳先生', '案件')).queryByRole('button')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: '案件 1' }));
    expect(onOpenCase).toHaveBeenCalledWith('VSC-20260910-0001');
  });
});

describe('search and empty states', () => {
  test.each([
    { query: 'CHEN_', shown: ['陳先生'] },
    { query: ' 王 ', shown: ['王小姐'] },
    { query: '  ', shown: ['王小姐', '陳先生'] },
  ])('"$query" shows $shown', async ({ query, shown }) => {
    await showList({ prepare: addChen });
    type(screen.getByPlaceholderText('搜尋姓名、電話、LINE、地址…'), query);
    await waitFor(() => expect(names()).toEqual(shown));
  });

  test('a search that matches nobody says so', async () => {
    await showList();
    type(screen.getByPlaceholderText('搜尋姓名、電話、LINE、地址…'), '李');
    expect(await screen.findByText('沒有符合的客戶。')).toBeInTheDocument();
    expect(screen.queryByRole('table')).toBeNull();
  });

  test('an empty book says there are no customers yet, whatever is searched', async () => {
    await showList({
      prepare: (storage) => storage.writeText('customers.json', '{"customers":[]}'),
    });
    expect(screen.getByText('還沒有客戶。')).toBeInTheDocument();
    type(screen.getByPlaceholderText('搜尋姓名、電話、LINE、地址…'), '李');
    expect(screen.getByText('還沒有客戶。')).toBeInTheDocument();
  });
});

describe('adding a customer', () => {
  test('a new customer is saved as typed, name trimmed, and listed at the end', async () => {
    const { storage } = await showList({ prepare: addChen });
    fireEvent.click(screen.getByRole('button', { name: '＋ 新增客戶' }));
    const box = await dialog('新增客戶');
    expect(field(box, '姓名')).toHaveFocus();
    expect(field(box, '來源')).toHaveAttribute('placeholder', 'LINE 詢問、設計師介紹、舊客介紹…');

    const typed = {
      姓名: '  李太太 ',
      電話: ' 0912 345 678 ',
      LINE: 'Lee ',
      Email: ' lee@example.com',
      地址: '台中市西屯區 ',
      來源: '舊客介紹',
      備註: '只在晚上聯絡\n週末可丈量',
    };
    for (const [label, value] of Object.entries(typed)) type(field(box, label), value);
    fireEvent.click(saveButton(box));

    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await waitFor(() => expect(names()).toEqual(['王小姐', '陳先生', '李太太']));
    const [, , added] = await storedCustomers(storage);
    expect(added).toMatchObject({
      name: '李太太',
      phone: ' 0912 345 678 ',
      lineName: 'Lee ',
      email: ' lee@example.com',
      address: '台中市西屯區 ',
      source: '舊客介紹',
      note: '只在晚上聯絡\n週末可丈量',
    });
    expect(added?.id).not.toBe(chen.id);
    expect(notices()).toEqual([]);
  });

  test.each(['', '   '])(
    'a name of "%s" cannot be saved, one with spaces around is trimmed',
    async (name) => {
      const { storage } = await showList();
      fireEvent.click(screen.getByRole('button', { name: '＋ 新增客戶' }));
      const box = await dialog('新增客戶');
      type(field(box, '電話'), '0912345678');
      type(field(box, '姓名'), name);
      expect(saveButton(box)).toBeDisabled();
      // Enter in a field must not get round the disabled button either.
      fireEvent.submit(field(box, '電話').closest('form') as HTMLFormElement);
      type(field(box, '姓名'), ' 李 ');
      // The title follows the customer it was opened on, not the name being typed.
      expect(screen.getByRole('dialog', { name: '新增客戶' })).toBe(box);
      fireEvent.click(saveButton(box));
      await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
      expect((await storedCustomers(storage)).map((c) => c.name)).toEqual(['王小姐', '李']);
      expect(storage.changes).toEqual(['write customers.json']);
    },
  );
});

describe('editing a customer', () => {
  test('keeps the id and the cases, and changes nothing but the book', async () => {
    const { storage } = await showList({ cases: [{}, {}], prepare: addChen });
    const [before] = await storedCustomers(storage);
    const folders = await storage.listDirs('cases');

    const box = await editorFor('王小姐');
    expect(field(box, '姓名')).toHaveValue('王小姐');
    expect(field(box, '姓名')).toHaveFocus();
    type(field(box, '姓名'), '王美玲');
    type(field(box, '電話'), '0922-000-111');
    fireEvent.click(saveButton(box));

    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await screen.findByRole('cell', { name: '王美玲' });
    expect(names()).toEqual(['王美玲', '陳先生']);
    expect(
      within(cellOf('王美玲', '案件'))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['案件 1', '案件 2']);

    const [after, other] = await storedCustomers(storage);
    expect(after).toEqual({
      ...before,
      name: '王美玲',
      phone: '0922-000-111',
      updatedAt: expect.any(String),
    });
    expect(other).toEqual(expect.objectContaining({ id: chen.id, name: chen.name }));
    expect(storage.changes).toEqual(['write customers.json']);
    expect(await storage.listDirs('cases')).toEqual(folders);
    expect(notices()).toEqual([]);
  });

  test.each(['取消', '關閉'])('"%s" discards the changes', async (button) => {
    const { storage } = await showList();
    const box = await editorFor('王小姐');
    type(field(box, '姓名'), '王美玲');
    fireEvent.click(within(box).getByRole('button', { name: button }));
    fireEvent.click(
      within(screen.getByRole('alertdialog', { name: '要放棄尚未儲存的變更嗎？' })).getByRole(
        'button',
        { name: '放棄' },
      ),
    );
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(names()).toEqual(['王小姐']);
    expect(storage.changes).toEqual([]);

    // Opening again starts from the stored customer, not from the discarded input.
    expect(field(await editorFor('王小姐'), '姓名')).toHaveValue('王小姐');
  });

  test('another computer saved the customer first: my edit is laid over its version, named where both changed', async () => {
    const { storage } = await showList();
    const box = await editorFor('王小姐');
    type(field(box, '電話'), '0922-000-111');
    type(field(box, '備註'), '我的備註');
    // Meanwhile another computer saves the same customer's e-mail and note.
    const [stored] = await storedCustomers(storage);
    await new CaseRepository(storage).upsertCustomer({
      ...(stored as Customer),
      email: 'wang@example.com',
      note: '他的備註',
    });

    fireEvent.click(saveButton(box));
    const note = await within(box).findByRole('alert');
    expect(note).toHaveTextContent('另一台電腦剛更新了這筆資料');
    expect(note).toHaveTextContent('兩邊都改過（目前是你的內容）：備註');
    expect(field(box, 'Email')).toHaveValue('wang@example.com');
    expect(field(box, '電話')).toHaveValue('0922-000-111');
    expect(field(box, '備註')).toHaveValue('我的備註');
    expect((await storedCustomers(storage))[0]).toMatchObject({
      email: 'wang@example.com',
      note: '他的備註',
    });

    fireEvent.click(saveButton(box));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect((await storedCustomers(storage))[0]).toMatchObject({
      email: 'wang@example.com',
      phone: '0922-000-111',
      note: '我的備註',
    });
  });

  test('a failed save keeps the dialog open with the input, and a retry can succeed', async () => {
    class FailingStorage extends WatchedStorage {
      failing = false;
      override async writeBytes(path: string, bytes: Uint8Array): Promise<void> {
        if (this.failing) throw new StorageError('磁碟已滿，無法寫入', 'io');
        await super.writeBytes(path, bytes);
      }
    }
    const failing = new FailingStorage();
    const world = testWorld({ storageFor: () => failing });
    await showList({ world });
    failing.failing = true;

    const box = await editorFor('王小姐');
    type(field(box, '姓名'), '王美玲');
    fireEvent.click(saveButton(box));

    await screen.findByRole('listitem');
    expect(notices().map((notice) => notice.textContent)).toEqual(['磁碟已滿，無法寫入']);
    await waitFor(() => expect(saveButton(box)).toBeEnabled());
    expect(screen.getByRole('dialog', { name: '編輯客戶' })).toBe(box);
    expect(field(box, '姓名')).toHaveValue('王美玲');
    expect((await storedCustomers(failing)).map((c) => c.name)).toEqual(['王小姐']);

    failing.failing = false;
    fireEvent.click(saveButton(box));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect((await storedCustomers(failing)).map((c) => c.name)).toEqual(['王美玲']);
  });
});

describe('a long book', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    EndInSight.live.clear();
  });

  const many = Array.from({ length: 120 }, (_, i) =>
    newCustomer({ id: `c-${i}`, name: `客戶${String(i).padStart(3, '0')}` }),
  );
  const addMany = async (storage: WatchedStorage) => {
    const repository = new CaseRepository(storage);
    const book = await repository.loadCustomers();
    await repository.saveCustomers([...book.customers, ...many], book.updatedAt);
  };

  test('is built a page at a time as the end comes into sight, and a search looks through all of it', async () => {
    vi.stubGlobal('IntersectionObserver', EndInSight);
    await showList({ prepare: addMany });
    const page = rowsToFill(40);
    expect(names()).toHaveLength(page);
    act(() => EndInSight.scrollToEnd());
    expect(names()).toHaveLength(page * 2);
    while (names().length < 121) act(() => EndInSight.scrollToEnd());

    type(screen.getByRole('searchbox', { name: '搜尋客戶' }), '客戶119');
    await waitFor(() => expect(names()).toEqual(['客戶119']));
  });
});
