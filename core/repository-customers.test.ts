// A case moving to another customer (its folder following the customer's name), customers merged
// into one, and a customer without cases deleted: on a memory folder.
import { describe, expect, test } from 'vitest';
import { newCaseRecord, newCustomer } from './builders';
import type { CaseRecord, Customer } from './records';
import { CaseRepository, toJsonText } from './repository';
import { StorageError } from './storage/folder-storage';
import { MemoryStorage } from './storage/memory-storage';

// 02:00 UTC on the given day of September 2026.
const at = (day: number) => new Date(Date.UTC(2026, 8, day, 2)).toISOString();

const customer = (fields: Partial<Customer>) =>
  newCustomer({ createdAt: at(1), updatedAt: at(1), ...fields });
const wang = customer({ id: 'c-wang', name: '王小姐', phone: '0912' });
const lee = customer({ id: 'c-lee', name: '李 先生', phone: '0922' });
const chen = customer({ id: 'c-chen', name: '陳太太' });

// Refuses to write one case.json, as a folder that may not be written.
class RefusingStorage extends MemoryStorage {
  readonly refused = new Set<string>();
  readonly renames: [string, string][] = [];
  refuseRenames = false;

  override async writeText(path: string, text: string, replacing?: string): Promise<void> {
    if (this.refused.has(path)) throw new StorageError('Permission denied (os error 13)', 'io');
    await super.writeText(path, text, replacing);
  }

  override async rename(from: string, to: string): Promise<void> {
    this.renames.push([from, to]);
    if (this.refuseRenames) throw new StorageError('Device or resource busy (os error 16)', 'io');
    await super.rename(from, to);
  }
}

async function folder(customers: Customer[] = [wang, lee, chen]) {
  const storage = new RefusingStorage();
  const clock = { now: at(2) };
  const repository = new CaseRepository(storage, () => clock.now);
  await repository.initialize('沃莎設計', at(1));
  await repository.saveCustomers(customers, at(1), at(1));
  const addCase = async (n: number, owner: Customer, fields: Partial<CaseRecord> = {}) => {
    const id = `VSC-20260910-000${n}`;
    const record = {
      ...newCaseRecord({ id, customerId: owner.id, title: `案件 ${n}` }, at(1)),
      ...fields,
    };
    return repository.saveCase(record, owner.name, null, at(2));
  };
  return { storage, repository, clock, addCase };
}

const customerIds = async (repository: CaseRepository) =>
  (await repository.loadCustomers()).customers.map((customer) => customer.id);

describe('moving a case to another customer', () => {
  test('renames the folder named after the old customer, keeping every file in it', async () => {
    const { storage, repository, addCase, clock } = await folder();
    const { folder: before, record } = await addCase(1, wang);
    await repository.writeCaseFile(before, 'photos', '客廳.jpg', Uint8Array.from([1, 2, 3]));
    await repository.writeCaseFile(before, 'attachments', '報價.pdf', Uint8Array.from([4]));
    await storage.writeText(`cases/${before}/case.sync-conflict-20260919-101530-ABC.json`, '{}');
    clock.now = at(3);

    const saved = await repository.saveCase(
      { ...record, customerId: lee.id },
      '',
      record.updatedAt,
    );

    expect(before).toBe('VSC-20260910-0001_王小姐');
    expect(saved.folder).toBe('VSC-20260910-0001_李先生');
    expect(saved.renameFailure).toBeUndefined();
    expect(await storage.listDirs('cases')).toEqual(['VSC-20260910-0001_李先生']);
    expect(await storage.readText('cases/VSC-20260910-0001_李先生/case.json')).toBe(
      toJsonText({ ...record, customerId: lee.id, updatedAt: at(3) }),
    );
    expect(await repository.readCaseFile(saved.folder, 'photos/客廳.jpg')).toEqual(
      Uint8Array.from([1, 2, 3]),
    );
    expect(await repository.readCaseFile(saved.folder, 'attachments/報價.pdf')).toEqual(
      Uint8Array.from([4]),
    );
    expect(await storage.listFiles(`cases/${saved.folder}`)).toEqual([
      'case.json',
      'case.sync-conflict-20260919-101530-ABC.json',
    ]);
    expect(await repository.loadCase(record.id)).toEqual({
      folder: saved.folder,
      record: saved.record,
    });
  });

  test.each([
    ['a name of its own', 'VSC-20260910-0001_王宅客廳重做'],
    ['the number alone', 'VSC-20260910-0001'],
    ['a name the customer no longer has', 'VSC-20260910-0001_王太太'],
  ])('keeps a folder with %s', async (_label, name) => {
    const { storage, repository } = await folder();
    const record = newCaseRecord(
      { id: 'VSC-20260910-0001', customerId: wang.id, title: '' },
      at(1),
    );
    await storage.writeText(`cases/${name}/case.json`, toJsonText(record));
    const saved = await repository.saveCase({ ...record, customerId: lee.id }, '', at(1));
    expect(saved.folder).toBe(name);
    expect(saved.renameFailure).toBeUndefined();
    expect(storage.renames).toEqual([]);
    expect(await storage.listDirs('cases')).toEqual([name]);
    expect((await repository.loadCase(record.id))?.record.customerId).toBe(lee.id);
  });

  test('a folder of a customer without a name takes the new name', async () => {
    const nameless = customer({ id: 'c-none', name: '  ' });
    const { repository, addCase } = await folder([nameless, lee]);
    const { folder: before, record } = await addCase(1, nameless);
    expect(before).toBe('VSC-20260910-0001');
    const saved = await repository.saveCase({ ...record, customerId: lee.id }, '', at(2));
    expect(saved.folder).toBe('VSC-20260910-0001_李先生');
  });

  test('a customer unknown to the book on either side keeps the folder', async () => {
    const { storage, repository, addCase } = await folder();
    const { record } = await addCase(1, wang);
    const saved = await repository.saveCase({ ...record, customerId: 'c-gone' }, '', at(2));
    expect(saved.folder).toBe('VSC-20260910-0001_王小姐');
    expect(storage.renames).toEqual([]);
  });

  test('a save that keeps the customer renames nothing, whatever name is passed', async () => {
    const { storage, repository, addCase } = await folder();
    const { record } = await addCase(1, wang);
    const saved = await repository.saveCase({ ...record, title: '改' }, '李先生', at(2));
    expect(saved.folder).toBe('VSC-20260910-0001_王小姐');
    expect(storage.renames).toEqual([]);
  });

  test('a case changed on another computer since it was read is refused and nothing is renamed', async () => {
    const { storage, repository, addCase } = await folder();
    const { folder: before, record } = await addCase(1, wang);
    const theirs = toJsonText({ ...record, title: '另一台電腦', updatedAt: at(5) });
    await storage.writeText(`cases/${before}/case.json`, theirs);
    await expect(
      repository.saveCase({ ...record, customerId: lee.id }, '', record.updatedAt),
    ).rejects.toMatchObject({
      code: 'conflict',
      message: '案件 VSC-20260910-0001 已被其他裝置修改，請重新載入後再存',
    });
    expect(storage.renames).toEqual([]);
    expect(await storage.listDirs('cases')).toEqual([before]);
    expect(await storage.readText(`cases/${before}/case.json`)).toBe(theirs);
  });

  test('a folder that cannot take the new name keeps the old one; the case is saved', async () => {
    const { storage, repository, addCase } = await folder();
    const { record } = await addCase(1, wang);
    storage.refuseRenames = true;
    const saved = await repository.saveCase({ ...record, customerId: lee.id }, '', at(2));
    expect(saved.folder).toBe('VSC-20260910-0001_王小姐');
    expect(saved.renameFailure).toBe('Device or resource busy (os error 16)');
    expect(await storage.listDirs('cases')).toEqual(['VSC-20260910-0001_王小姐']);
    const stored = await storage.readText('cases/VSC-20260910-0001_王小姐/case.json');
    expect(JSON.parse(stored ?? '{}').customerId).toBe(lee.id);
  });
});

describe('merging customers', () => {
  test('moves every case of one customer to the kept one, then removes it from the book', async () => {
    const { storage, repository, addCase, clock } = await folder();
    await addCase(1, wang);
    await addCase(2, lee);
    await addCase(3, wang, { title: '主臥' });
    const { folder: chens } = await addCase(4, chen);
    await repository.writeCaseFile(
      'VSC-20260910-0003_王小姐',
      'photos',
      'a.jpg',
      new Uint8Array(2),
    );
    clock.now = at(4);

    const merge = await repository.mergeCustomer(wang.id, lee.id, wang.updatedAt);

    expect(merge.moved.map((entry) => [entry.record.id, entry.folder])).toEqual([
      ['VSC-20260910-0001', 'VSC-20260910-0001_李先生'],
      ['VSC-20260910-0003', 'VSC-20260910-0003_李先生'],
    ]);
    expect(merge.renameFailures).toEqual([]);
    expect(await storage.listDirs('cases')).toEqual([
      'VSC-20260910-0001_李先生',
      'VSC-20260910-0002_李先生',
      'VSC-20260910-0003_李先生',
      chens,
    ]);
    const cases = await repository.listCases();
    expect(cases.map((entry) => [entry.record.id, entry.record.customerId]).sort()).toEqual([
      ['VSC-20260910-0001', lee.id],
      ['VSC-20260910-0002', lee.id],
      ['VSC-20260910-0003', lee.id],
      ['VSC-20260910-0004', chen.id],
    ]);
    expect(cases.find((entry) => entry.record.id === 'VSC-20260910-0003')?.record.title).toBe(
      '主臥',
    );
    expect(await storage.readBytes('cases/VSC-20260910-0003_李先生/photos/a.jpg')).toEqual(
      new Uint8Array(2),
    );
    const book = await repository.loadCustomers();
    expect(book.customers).toEqual([lee, chen]);
    expect(book.updatedAt).toBe(at(4));
    expect(await storage.readText('customers.json')).toBe(toJsonText(book));
  });

  test('a customer without cases is merged by removing it', async () => {
    const { repository } = await folder();
    const merge = await repository.mergeCustomer(chen.id, lee.id);
    expect(merge.moved).toEqual([]);
    expect(await customerIds(repository)).toEqual([wang.id, lee.id]);
  });

  test('a case that cannot be moved stops the merge: moved cases stay moved, the customer stays', async () => {
    const { storage, repository, addCase } = await folder();
    await addCase(1, wang);
    await addCase(2, wang);
    storage.refused.add('cases/VSC-20260910-0002_王小姐/case.json');
    const failure = await repository.mergeCustomer(wang.id, lee.id).catch((error) => error);
    expect(failure).toBeInstanceOf(StorageError);
    expect(failure.message).toMatch(
      /^已移動 1 件案件，但案件 VSC-20260910-0002 無法移到 李 先生（.*），客戶 王小姐 沒有刪除$/,
    );
    expect(await customerIds(repository)).toEqual([wang.id, lee.id, chen.id]);
    const owners = (await repository.listCases()).map((e) => [e.record.id, e.record.customerId]);
    expect(owners.sort()).toEqual([
      ['VSC-20260910-0001', lee.id],
      ['VSC-20260910-0002', wang.id],
    ]);
    // Once the case can be written, the same merge finishes the rest.
    storage.refused.clear();
    await repository.mergeCustomer(wang.id, lee.id);
    expect(await customerIds(repository)).toEqual([lee.id, chen.id]);
    expect(await storage.listDirs('cases')).toEqual([
      'VSC-20260910-0001_李先生',
      'VSC-20260910-0002_李先生',
    ]);
  });

  test('a merged customer changed on another computer since it was seen is not merged', async () => {
    const { storage, repository, addCase } = await folder();
    await addCase(1, wang);
    await repository.upsertCustomer({ ...wang, phone: '0933' }, at(5));
    const before = await storage.readText('customers.json');
    await expect(repository.mergeCustomer(wang.id, lee.id, wang.updatedAt)).rejects.toMatchObject({
      code: 'conflict',
      message: '客戶資料已被其他裝置修改，請重新載入',
    });
    expect(await storage.readText('customers.json')).toBe(before);
    expect((await repository.loadCase('VSC-20260910-0001'))?.record.customerId).toBe(wang.id);
  });

  test.each([
    ['the merged customer', 'c-gone', lee.id, '要合併的客戶已不在客戶資料中'],
    ['the kept customer', wang.id, 'c-gone', '要保留的客戶已不在客戶資料中'],
  ])('%s gone from the book refuses the merge', async (_label, from, into, message) => {
    const { repository, addCase } = await folder();
    await addCase(1, wang);
    await expect(repository.mergeCustomer(from, into)).rejects.toMatchObject({
      code: 'conflict',
      message: expect.stringContaining(message),
    });
    expect((await repository.loadCase('VSC-20260910-0001'))?.record.customerId).toBe(wang.id);
    expect(await customerIds(repository)).toEqual([wang.id, lee.id, chen.id]);
  });

  test('a case that cannot be read stops the merge before anything moves', async () => {
    const { storage, repository, addCase } = await folder();
    await addCase(1, wang);
    await storage.writeText('cases/VSC-20260910-0009_某/case.json', '{');
    await expect(repository.mergeCustomer(wang.id, lee.id)).rejects.toMatchObject({
      message: expect.stringContaining('VSC-20260910-0009_某'),
    });
    expect((await repository.loadCase('VSC-20260910-0001'))?.record.customerId).toBe(wang.id);
    expect(await customerIds(repository)).toEqual([wang.id, lee.id, chen.id]);
  });

  test('is refused into the same customer', async () => {
    const { repository } = await folder();
    await expect(repository.mergeCustomer(wang.id, wang.id)).rejects.toThrow(
      '不能把客戶合併到自己',
    );
  });
});

describe('deleting a customer', () => {
  test('removes a customer without cases and keeps the others in their order', async () => {
    const { storage, repository, addCase, clock } = await folder();
    await addCase(1, wang);
    clock.now = at(6);
    const book = await repository.deleteCustomer(lee.id, undefined, lee.updatedAt);
    expect(book.customers).toEqual([wang, chen]);
    expect(await storage.readText('customers.json')).toBe(
      toJsonText({ schemaVersion: 1, customers: [wang, chen], updatedAt: at(6) }),
    );
  });

  test('a customer with a case is not deleted', async () => {
    const { storage, repository, addCase } = await folder();
    await addCase(1, lee);
    const before = await storage.readText('customers.json');
    await expect(repository.deleteCustomer(lee.id)).rejects.toMatchObject({
      code: 'conflict',
      message: '客戶 李 先生 還有 1 件案件，沒有刪除',
    });
    expect(await storage.readText('customers.json')).toBe(before);
  });

  test('a customer changed on another computer since it was seen is not deleted', async () => {
    const { repository } = await folder();
    await repository.upsertCustomer({ ...lee, note: '新備註' }, at(5));
    await expect(repository.deleteCustomer(lee.id, undefined, lee.updatedAt)).rejects.toMatchObject(
      { code: 'conflict' },
    );
    expect(await customerIds(repository)).toEqual([wang.id, lee.id, chen.id]);
  });

  test('a customer already gone is no error and writes nothing', async () => {
    const { storage, repository } = await folder();
    const before = await storage.readText('customers.json');
    await repository.deleteCustomer('c-gone');
    expect(await storage.readText('customers.json')).toBe(before);
  });

  test('a case that cannot be read keeps the customer', async () => {
    const { storage, repository } = await folder();
    await storage.writeText('cases/VSC-20260910-0009/case.json', 'not json');
    await expect(repository.deleteCustomer(lee.id)).rejects.toThrow(/VSC-20260910-0009/);
    expect(await customerIds(repository)).toEqual([wang.id, lee.id, chen.id]);
  });
});
