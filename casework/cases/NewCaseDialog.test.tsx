import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, test, vi } from 'vitest';
import { newCustomer } from '../../core/builders';
import type { CaseRecord, Customer, Settings } from '../../core/records';
import { CaseRepository } from '../../core/repository';
import { StorageError } from '../../core/storage/folder-storage';
import { testWorld, WatchedStorage } from '../../state/testing';
import { renderInFolder } from '../testing';
import { CaseList } from './CaseList';

// Today in the test world is 2026-09-19; the folder starts without cases.
const firstNumber = 'VSC-20260919-0001';

const chen = newCustomer({ id: 'c-chen', name: '陳先生', phone: '02-2700-1234' });

type Preparation = (storage: WatchedStorage) => Promise<void>;

const changeSettings =
  (changes: Partial<Settings>): Preparation =>
  async (storage) => {
    const repository = new CaseRepository(storage);
    const settings = await repository.loadSettings();
    if (!settings) throw new Error('the folder has no settings');
    await repository.saveSettings({ ...settings, ...changes });
  };

const addChen: Preparation = async (storage) => {
  await new CaseRepository(storage).upsertCustomer(chen);
};

async function storedCustomers(storage: WatchedStorage): Promise<Customer[]> {
  return JSON.parse((await storage.readText('customers.json')) ?? '{}').customers;
}

async function storedCase(storage: WatchedStorage, folder: string): Promise<CaseRecord> {
  const text = await storage.readText(`cases/${folder}/case.json`);
  if (text === null) throw new Error(`no case in ${folder}`);
  return JSON.parse(text);
}

async function openDialog(options: Parameters<typeof renderInFolder>[1] = {}) {
  const onOpenCase = vi.fn();
  const { storage } = await renderInFolder(<CaseList onOpenCase={onOpenCase} />, options);
  fireEvent.click(screen.getByRole('button', { name: '＋ 新增案件' }));
  const box = await screen.findByRole('dialog', { name: '新增案件' });
  return { box, storage, onOpenCase };
}

const field = (box: HTMLElement, label: string) => within(box).getByLabelText(label);
const type = (box: HTMLElement, label: string, value: string) =>
  fireEvent.change(field(box, label), { target: { value } });
const choose = (box: HTMLElement, value: string) =>
  fireEvent.change(field(box, '客戶'), { target: { value } });
const createButton = (box: HTMLElement) => within(box).getByRole('button', { name: '建立案件' });
const optionTexts = (select: HTMLElement) =>
  within(select)
    .getAllByRole('option')
    .map((option) => option.textContent);
const notices = () =>
  within(screen.getByRole('list', { name: 'notices' }))
    .queryAllByRole('listitem')
    .map((notice) => notice.textContent);

describe('a case for a new customer', () => {
  test('stores the customer first, then the case under the next number, and opens it', async () => {
    const { box, storage, onOpenCase } = await openDialog();
    await waitFor(() => expect(field(box, '客戶姓名')).toHaveFocus());
    expect(createButton(box)).toBeDisabled();
    type(box, '客戶姓名', '   ');
    expect(createButton(box)).toBeDisabled();

    type(box, '客戶姓名', ' 周小姐 ');
    type(box, '電話', ' 0910-000-111 ');
    type(box, '施工地址', ' 新店區北新路 5 號 ');
    fireEvent.click(createButton(box));

    await waitFor(() => expect(onOpenCase).toHaveBeenCalledWith(firstNumber));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    const [, added] = await storedCustomers(storage);
    // The phone as typed, the address that of the case.
    expect(added).toMatchObject({
      name: '周小姐',
      phone: '0910-000-111',
      address: '新店區北新路 5 號',
    });
    expect(await storedCase(storage, `${firstNumber}_周小姐`)).toMatchObject({
      id: firstNumber,
      customerId: added?.id,
      title: '周小姐 窗簾',
      address: '新店區北新路 5 號',
      assignedTo: '',
      status: 'new',
    });
  });

  test('is listed in the next dialog by name alone when no phone was given', async () => {
    const { box, onOpenCase } = await openDialog({ prepare: addChen });
    type(box, '客戶姓名', '周小姐');
    fireEvent.click(createButton(box));
    await waitFor(() => expect(onOpenCase).toHaveBeenCalled());

    fireEvent.click(screen.getByRole('button', { name: '＋ 新增案件' }));
    const again = await screen.findByRole('dialog', { name: '新增案件' });
    expect(optionTexts(field(again, '客戶'))).toEqual([
      '＋ 新客戶',
      '王小姐',
      '陳先生（02-2700-1234）',
      '周小姐',
    ]);
  });
});

describe('a new customer who is already in the book', () => {
  const wangMing = newCustomer({
    id: 'c-wang-ming',
    name: '王小明',
    phone: '0912-345-678',
    address: '新北市新店區中正路 100 號',
  });
  const office = newCustomer({ id: 'c-office', name: '許經理', phone: '(02) 2700-1234 分機 12' });
  const addBook: Preparation = async (storage) => {
    const repository = new CaseRepository(storage);
    await repository.upsertCustomer(wangMing);
    await repository.upsertCustomer(office);
  };
  const known = (box: HTMLElement) => within(box).queryByRole('status');
  const stillNew = (box: HTMLElement) =>
    within(box).getByRole('checkbox', { name: '仍建立新客戶' });

  test('is offered when the same name and phone are typed otherwise, and the case is theirs', async () => {
    const { box, storage, onOpenCase } = await openDialog({ prepare: addBook });
    const before = await storage.readText('customers.json');
    type(box, '客戶姓名', ' 王小明 ');
    expect(known(box)).not.toBeInTheDocument();
    type(box, '電話', '+886 912 345 678');
    expect(known(box)).toHaveTextContent('已有客戶 王小明（0912-345-678），將使用這位客戶');
    expect(stillNew(box)).not.toBeChecked();
    type(box, '施工地址', '台北市大安區和平東路 1 號');
    fireEvent.click(createButton(box));

    await waitFor(() => expect(onOpenCase).toHaveBeenCalledWith(firstNumber));
    // No second 王小明, and the one in the book is left as it was, address and all.
    expect(await storage.readText('customers.json')).toBe(before);
    expect(await storedCase(storage, `${firstNumber}_王小明`)).toMatchObject({
      customerId: wangMing.id,
      title: '王小明 窗簾',
      address: '台北市大安區和平東路 1 號',
    });
  });

  test('can still be made a new customer, stored as typed with the case’s address', async () => {
    const { box, storage, onOpenCase } = await openDialog({ prepare: addBook });
    type(box, '客戶姓名', '王小明');
    type(box, '電話', '０９１２３４５６７８');
    fireEvent.click(stillNew(box));
    expect(known(box)).toHaveTextContent('已有客戶 王小明（0912-345-678），仍會建立一位新客戶');
    type(box, '施工地址', ' 台北市大安區和平東路 1 號 ');
    fireEvent.click(createButton(box));

    await waitFor(() => expect(onOpenCase).toHaveBeenCalledWith(firstNumber));
    const book = await storedCustomers(storage);
    expect(book.map((customer) => [customer.name, customer.phone, customer.address])).toEqual([
      ['王小姐', '', ''],
      ['王小明', '0912-345-678', '新北市新店區中正路 100 號'],
      ['許經理', '(02) 2700-1234 分機 12', ''],
      ['王小明', '０９１２３４５６７８', '台北市大安區和平東路 1 號'],
    ]);
    expect(await storedCase(storage, `${firstNumber}_王小明`)).toMatchObject({
      customerId: book[3]?.id,
    });
  });

  test.each([
    ['許經理', '02 2700 1234', true, 'the phone without the extension'],
    ['許經理', '02-2700-1234 #12', true, 'the same extension written otherwise'],
    ['許經理', '02-2700-1234 #13', false, 'another extension'],
    ['王小明', '0912-345-679', false, 'another phone'],
    ['王小明 ', '', false, 'no phone'],
    ['王小華', '0912-345-678', false, 'another name'],
    ['王小姐', '', false, 'a stored customer without a phone and none typed'],
  ])('%j with %j is offered: %s (%s)', async (name, phone, offered) => {
    const { box } = await openDialog({ prepare: addBook });
    type(box, '客戶姓名', name);
    type(box, '電話', phone);
    if (offered) expect(known(box)).toHaveTextContent(`已有客戶 ${name}（`);
    else expect(known(box)).not.toBeInTheDocument();
  });

  test('is not offered once an existing customer is chosen in the list', async () => {
    const { box } = await openDialog({ prepare: addBook });
    type(box, '客戶姓名', '王小明');
    type(box, '電話', '0912345678');
    expect(known(box)).toBeInTheDocument();
    choose(box, office.id);
    expect(known(box)).not.toBeInTheDocument();
  });
});

describe('the title', () => {
  test.each([
    ['curtain', '', '王小姐 窗簾', '例：王宅全室窗簾', '留空會用「客戶姓名 窗簾」'],
    ['curtain', '   ', '王小姐 窗簾', '例：王宅全室窗簾', '留空會用「客戶姓名 窗簾」'],
    ['curtain', ' 客廳 ', '客廳', '例：王宅全室窗簾', '留空會用「客戶姓名 窗簾」'],
    ['generic', '', '王小姐 工程', '例：陳宅廚房水電重拉', '留空會用「客戶姓名 工程」'],
    ['tiling', '', '王小姐 窗簾', '例：王宅全室窗簾', '留空會用「客戶姓名 窗簾」'],
  ])('in a %s folder, %j becomes %j', async (industry, typed, title, placeholder, hint) => {
    const { box, storage, onOpenCase } = await openDialog({ industry });
    const [wang] = await storedCustomers(storage);
    expect(field(box, '案名')).toHaveAttribute('placeholder', placeholder);
    expect(field(box, '案名')).toHaveAccessibleDescription(hint);

    choose(box, wang?.id ?? '');
    expect(within(box).queryByLabelText('客戶姓名')).not.toBeInTheDocument();
    type(box, '案名', typed);
    fireEvent.click(createButton(box));

    await waitFor(() => expect(onOpenCase).toHaveBeenCalledWith(firstNumber));
    expect(await storedCase(storage, `${firstNumber}_王小姐`)).toMatchObject({
      customerId: wang?.id,
      title,
    });
  });
});

describe('an existing customer', () => {
  test('is used as stored, never changed', async () => {
    const { box, storage, onOpenCase } = await openDialog({ prepare: addChen });
    const before = await storage.readText('customers.json');
    type(box, '客戶姓名', '陳小弟');
    choose(box, chen.id);
    type(box, '施工地址', '板橋區文化路');
    fireEvent.click(createButton(box));

    await waitFor(() => expect(onOpenCase).toHaveBeenCalledWith(firstNumber));
    expect(await storage.readText('customers.json')).toBe(before);
    expect(await storedCase(storage, `${firstNumber}_陳先生`)).toMatchObject({
      customerId: chen.id,
      title: '陳先生 窗簾',
    });
  });

  test('switching back to a new customer shows the name field again, focused', async () => {
    const { box } = await openDialog({ prepare: addChen });
    choose(box, chen.id);
    choose(box, 'new');
    await waitFor(() => expect(field(box, '客戶姓名')).toHaveFocus());
  });
});

describe('the assignee', () => {
  test('is chosen from the folder’s list, first one preselected, or left unassigned', async () => {
    const { box, storage, onOpenCase } = await openDialog({
      prepare: changeSettings({ assignees: ['阿明', '小華'] }),
    });
    const select = field(box, '負責人');
    expect(select).toHaveValue('阿明');
    expect(optionTexts(select)).toEqual(['未指定', '阿明', '小華']);
    fireEvent.change(select, { target: { value: '' } });
    type(box, '客戶姓名', '周小姐');
    fireEvent.click(createButton(box));

    await waitFor(() => expect(onOpenCase).toHaveBeenCalled());
    expect(await storedCase(storage, `${firstNumber}_周小姐`)).toMatchObject({ assignedTo: '' });
  });

  test('is typed freely, and kept exactly as typed, when the folder lists nobody', async () => {
    const { box, storage, onOpenCase } = await openDialog();
    expect(field(box, '負責人')).toHaveAttribute('placeholder', '可在設定頁建立負責人清單');
    type(box, '負責人', ' 老陳 ');
    type(box, '客戶姓名', '周小姐');
    fireEvent.click(createButton(box));

    await waitFor(() => expect(onOpenCase).toHaveBeenCalled());
    expect(await storedCase(storage, `${firstNumber}_周小姐`)).toMatchObject({
      assignedTo: ' 老陳 ',
    });
  });
});

describe('when the case cannot be stored', () => {
  // Refuses to write case files while `refusals` lasts; the customer book still saves.
  class RefusingCases extends WatchedStorage {
    refusals = 0;
    override async writeBytes(path: string, bytes: Uint8Array): Promise<void> {
      if (path.startsWith('cases/') && this.refusals > 0) {
        this.refusals--;
        throw new StorageError('磁碟已滿，無法寫入', 'io');
      }
      await super.writeBytes(path, bytes);
    }
  }

  test.each([
    ['unchanged', '周小姐', '0910-000-111'],
    ['corrected', '周先生', '0910-999-000'],
  ])(
    'pressing again with the customer %s keeps one customer in the book',
    async (_, name, phone) => {
      const storage = new RefusingCases();
      const world = testWorld({ storageFor: () => storage });
      const { box, onOpenCase } = await openDialog({ world });
      storage.refusals = 1;
      type(box, '客戶姓名', '周小姐');
      type(box, '電話', '0910-000-111');
      fireEvent.click(createButton(box));

      await waitFor(() => expect(notices()).toEqual(['磁碟已滿，無法寫入']));
      await waitFor(() => expect(createButton(box)).toBeEnabled());
      expect(screen.getByRole('dialog', { name: '新增案件' })).toBe(box);
      expect(field(box, '客戶姓名')).toHaveValue('周小姐');
      const [, first] = await storedCustomers(storage);
      // The customer the dialog stored itself is not offered back as someone already known.
      expect(within(box).queryByRole('status')).not.toBeInTheDocument();

      type(box, '客戶姓名', name);
      type(box, '電話', phone);
      fireEvent.click(createButton(box));
      await waitFor(() => expect(onOpenCase).toHaveBeenCalledWith(firstNumber));
      const book = await storedCustomers(storage);
      expect(book.map((customer) => [customer.id, customer.name, customer.phone])).toEqual([
        [book[0]?.id, '王小姐', ''],
        [first?.id, name, phone],
      ]);
      expect(await storedCase(storage, `${firstNumber}_${name}`)).toMatchObject({
        customerId: first?.id,
        title: `${name} 窗簾`,
      });
    },
  );

  test('closing the dialog meanwhile does not call the case off; it opens once stored', async () => {
    let release = () => {};
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    class SlowCases extends WatchedStorage {
      isSlow = false;
      override async writeBytes(path: string, bytes: Uint8Array): Promise<void> {
        if (this.isSlow && path.startsWith('cases/')) await held;
        await super.writeBytes(path, bytes);
      }
    }
    const storage = new SlowCases();
    const world = testWorld({ storageFor: () => storage });
    const { box, onOpenCase } = await openDialog({ world });
    storage.isSlow = true;
    type(box, '客戶姓名', '周小姐');
    fireEvent.click(createButton(box));
    await waitFor(() => expect(createButton(box)).toBeDisabled());
    fireEvent.click(within(box).getByRole('button', { name: '取消' }));
    // What was typed is still on its way to the folder; dropping the dialog is asked first.
    fireEvent.click(
      within(screen.getByRole('alertdialog', { name: '要放棄尚未儲存的變更嗎？' })).getByRole(
        'button',
        { name: '放棄' },
      ),
    );
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();

    release();
    await waitFor(() => expect(onOpenCase).toHaveBeenCalledWith(firstNumber));
    expect(await storedCase(storage, `${firstNumber}_周小姐`)).toMatchObject({
      title: '周小姐 窗簾',
    });
  });
});
