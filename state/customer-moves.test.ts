// A case saved with another customer, customers merged and deleted, through the state's actions
// over a data folder in memory: what ends up in the folder, what the state shows, what it says.
import { describe, expect, test, vi } from 'vitest';
import { newCustomer } from '../core/builders';
import type { Customer } from '../core/records';
import { CaseRepository } from '../core/repository';
import { StorageError } from '../core/storage/folder-storage';
import { AppStore } from './app-store';
import { setUpFolder, testWorld, type WatchedStorage } from './testing';

const home = '/home/me/案件';

const lee = newCustomer({ id: 'c-lee', name: '李先生', phone: '0922-000-111' });
const chen = newCustomer({ id: 'c-chen', name: '陳太太' });

// 王小姐 (from setUpFolder) with cases 0001 and 0002, 李先生 with 0003, 陳太太 with none.
async function opened() {
  const world = testWorld();
  const storage = await setUpFolder(world, home, { cases: [{}, {}] });
  const repository = new CaseRepository(storage, () => '2026-09-02T02:00:00.000Z');
  await repository.upsertCustomer(lee);
  await repository.upsertCustomer(chen);
  const [wang] = (await repository.loadCustomers()).customers as [Customer];
  const { record } = (await repository.loadCase('VSC-20260910-0001')) ?? {};
  if (!record) throw new Error('no case');
  await repository.saveCase(
    { ...record, id: 'VSC-20260910-0003', customerId: lee.id },
    '李先生',
    null,
  );
  storage.changes.length = 0;
  world.remembered.root = home;
  const store = new AppStore(world.env);
  await store.start();
  return { store, storage, wang, state: () => store.getSnapshot() };
}

const texts = (store: AppStore) => store.getSnapshot().toasts.map((t) => `${t.kind}: ${t.text}`);

async function storedBook(storage: WatchedStorage): Promise<Customer[]> {
  return JSON.parse((await storage.readText('customers.json')) ?? '{}').customers;
}

async function ownerOnDisk(storage: WatchedStorage, folder: string): Promise<string> {
  return JSON.parse((await storage.readText(`cases/${folder}/case.json`)) ?? '{}').customerId;
}

const caseOf = (store: AppStore, id: string) =>
  store.getSnapshot().cases.find((entry) => entry.record.id === id);

describe('saving a case with another customer', () => {
  test('stores the customer and renames the folder; the state shows the new folder', async () => {
    const { store, storage, state } = await opened();
    const entry = caseOf(store, 'VSC-20260910-0001');
    if (!entry) throw new Error('no case');
    await storage.writeBytes(`cases/${entry.folder}/photos/a.jpg`, Uint8Array.from([9]));

    const saved = await store.actions.saveCase(entry.record, { customerId: lee.id });

    expect(saved.folder).toBe('VSC-20260910-0001_李先生');
    expect(saved).not.toHaveProperty('renameFailure');
    expect(await storage.listDirs('cases')).toEqual([
      'VSC-20260910-0001_李先生',
      'VSC-20260910-0002_王小姐',
      'VSC-20260910-0003_李先生',
    ]);
    expect(await ownerOnDisk(storage, saved.folder)).toBe(lee.id);
    expect(await storage.readBytes(`cases/${saved.folder}/photos/a.jpg`)).toEqual(
      Uint8Array.from([9]),
    );
    expect(caseOf(store, 'VSC-20260910-0001')).toMatchObject({
      folder: 'VSC-20260910-0001_李先生',
      record: { customerId: lee.id },
    });
    expect(state().cases.every((shown) => !('renameFailure' in shown))).toBe(true);
    expect(texts(store)).toEqual([]);
  });

  test('a folder that keeps its name is said so; the case is saved all the same', async () => {
    const { store, storage } = await opened();
    const entry = caseOf(store, 'VSC-20260910-0001');
    if (!entry) throw new Error('no case');
    vi.spyOn(storage, 'rename').mockRejectedValueOnce(
      new StorageError('檔案正被其他程式使用，尚未儲存', 'io'),
    );
    const saved = await store.actions.saveCase(entry.record, { customerId: lee.id });
    expect(saved.folder).toBe('VSC-20260910-0001_王小姐');
    expect(await ownerOnDisk(storage, saved.folder)).toBe(lee.id);
    expect(texts(store)).toEqual([
      'error: 案件已儲存，但資料夾 VSC-20260910-0001_王小姐 沒有改成新客戶的名字：檔案正被其他程式使用，尚未儲存',
    ]);
  });
});

describe('merging customers', () => {
  test('moves every case to the kept customer, removes the merged one and says so', async () => {
    const { store, storage, wang, state } = await opened();
    const merge = await store.actions.mergeCustomer(wang.id, lee.id);
    expect(merge.moved.map((entry) => entry.folder).sort()).toEqual([
      'VSC-20260910-0001_李先生',
      'VSC-20260910-0002_李先生',
    ]);
    expect((await storedBook(storage)).map((customer) => customer.name)).toEqual([
      '李先生',
      '陳太太',
    ]);
    expect(await storage.listDirs('cases')).toEqual([
      'VSC-20260910-0001_李先生',
      'VSC-20260910-0002_李先生',
      'VSC-20260910-0003_李先生',
    ]);
    for (const folder of await storage.listDirs('cases')) {
      expect(await ownerOnDisk(storage, folder)).toBe(lee.id);
    }
    expect(state().customers.map((customer) => customer.id)).toEqual([lee.id, chen.id]);
    expect(state().cases.every((entry) => entry.record.customerId === lee.id)).toBe(true);
    expect(texts(store)).toEqual(['info: 已將 王小姐 合併到 李先生（移動 2 件案件）']);
  });

  test('a case that cannot be moved keeps the customer; what moved is shown moved', async () => {
    const { store, storage, wang, state } = await opened();
    const writeText = storage.writeText.bind(storage);
    vi.spyOn(storage, 'writeText').mockImplementation(async (path, text, replacing) => {
      if (path === 'cases/VSC-20260910-0002_王小姐/case.json') {
        throw new StorageError('磁碟空間不足，尚未儲存', 'io');
      }
      return writeText(path, text, replacing);
    });
    const bookBefore = await storage.readText('customers.json');

    await expect(store.actions.mergeCustomer(wang.id, lee.id)).rejects.toBeInstanceOf(StorageError);

    expect(await storage.readText('customers.json')).toBe(bookBefore);
    expect(state().customers.map((customer) => customer.id)).toContain(wang.id);
    expect(await ownerOnDisk(storage, 'VSC-20260910-0002_王小姐')).toBe(wang.id);
    expect(caseOf(store, 'VSC-20260910-0002')?.record.customerId).toBe(wang.id);
    // The case moved before the failure shows moved, with its new stamp and folder.
    expect(caseOf(store, 'VSC-20260910-0001')).toMatchObject({
      folder: 'VSC-20260910-0001_李先生',
      record: { customerId: lee.id },
    });
    expect(texts(store)).toEqual([
      'error: 已移動 1 件案件，但案件 VSC-20260910-0002 無法移到 李先生（磁碟空間不足，尚未儲存），客戶 王小姐 沒有刪除',
    ]);
  });

  test('a merged customer changed on another computer is not merged, and the change shows', async () => {
    const { store, storage, wang, state } = await opened();
    const elsewhere = new CaseRepository(storage, () => '2026-09-30T00:00:00.000Z');
    await elsewhere.upsertCustomer({ ...wang, phone: '0955-123-456' });
    await expect(store.actions.mergeCustomer(wang.id, lee.id)).rejects.toMatchObject({
      code: 'conflict',
    });
    expect(state().customers.find((customer) => customer.id === wang.id)?.phone).toBe(
      '0955-123-456',
    );
    expect(await ownerOnDisk(storage, 'VSC-20260910-0001_王小姐')).toBe(wang.id);
    expect(texts(store)).toEqual([
      'error: 客戶資料已被其他裝置修改，請重新載入（已重新載入最新資料）',
    ]);
  });
});

describe('deleting a customer', () => {
  test('removes a customer without cases and says so', async () => {
    const { store, storage, state } = await opened();
    await store.actions.deleteCustomer(chen.id);
    expect((await storedBook(storage)).map((customer) => customer.id)).not.toContain(chen.id);
    expect(state().customers.map((customer) => customer.id)).not.toContain(chen.id);
    expect(texts(store)).toEqual(['info: 已刪除客戶 陳太太']);
  });

  test('a customer given a case on another computer meanwhile is kept, and the case shows', async () => {
    const { store, storage, state } = await opened();
    const elsewhere = new CaseRepository(storage, () => '2026-09-30T00:00:00.000Z');
    const { record } = (await elsewhere.loadCase('VSC-20260910-0001')) ?? {};
    if (!record) throw new Error('no case');
    await elsewhere.saveCase(
      { ...record, id: 'VSC-20260930-0004', customerId: chen.id },
      '陳太太',
      null,
    );
    const bookBefore = await storage.readText('customers.json');
    await expect(store.actions.deleteCustomer(chen.id)).rejects.toMatchObject({
      code: 'conflict',
    });
    expect(await storage.readText('customers.json')).toBe(bookBefore);
    expect(caseOf(store, 'VSC-20260930-0004')?.record.customerId).toBe(chen.id);
    expect(state().customers.map((customer) => customer.id)).toContain(chen.id);
    expect(texts(store)).toEqual([
      'error: 客戶 陳太太 還有 1 件案件，沒有刪除（已重新載入最新資料）',
    ]);
  });
});
