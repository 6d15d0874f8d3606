// Several computers on one synced folder: an older copy of a customer or library item never
// writes over a newer one, and a document in the middle of a sync engine's swap (deleted, the new
// version not yet renamed in) is never taken for an empty one.
import { describe, expect, test } from 'vitest';
import { newCaseRecord, newCustomer } from './builders';
import type { Customer, OrderLibraryItem } from './records';
import { CaseRepository, toJsonText } from './repository';
import { MemoryStorage } from './storage/memory-storage';

const at = (minute: number) => `2026-09-10T02:${String(minute).padStart(2, '0')}:00.000Z`;

// Two computers on one folder, each with its own clock; waits for a swap cost nothing here, and
// `duringWait` plays what the sync engine does meanwhile.
function twoComputers() {
  const storage = new MemoryStorage();
  const clock = { now: at(1) };
  const hooks = { duringWait: async () => {} };
  const pause = async () => {
    await hooks.duringWait();
  };
  const make = () => new CaseRepository(storage, () => clock.now, pause);
  return { storage, clock, hooks, a: make(), c: make() };
}

async function setUp() {
  const world = twoComputers();
  await world.a.initialize('沃莎設計', at(1));
  return world;
}

const libraryItem = (fields: Partial<OrderLibraryItem> = {}): OrderLibraryItem => ({
  id: 'lib-1',
  type: 'track',
  supplierName: '',
  brand: '',
  series: '',
  productName: '鋁軌',
  productCode: '',
  colorCode: '',
  unit: '尺',
  orderSpec: '',
  note: '',
  publicListPrice: null,
  publicListPriceUnit: '',
  active: true,
  createdAt: at(1),
  updatedAt: at(1),
  ...fields,
});

describe('a customer or library item saved from an older copy', () => {
  test('is refused, and the newer one stays as it was', async () => {
    const { a, c, clock } = await setUp();
    clock.now = at(2);
    const wang = await a.upsertCustomer(newCustomer({ name: '王小姐' }));
    // Both computers read the book; C saves the note first.
    const readByA: Customer = { ...wang };
    clock.now = at(3);
    const noted = await c.upsertCustomer({ ...wang, note: '只能週末丈量' });
    clock.now = at(4);
    await expect(a.upsertCustomer({ ...readByA, email: 'wang@example.com' })).rejects.toMatchObject(
      { code: 'conflict', message: '客戶資料已被其他裝置修改，請重新載入' },
    );
    expect((await a.loadCustomers()).customers).toEqual([noted]);

    // Read afresh, the same change goes through and keeps the note.
    const fresh = (await a.loadCustomers()).customers[0] as Customer;
    const saved = await a.upsertCustomer({ ...fresh, email: 'wang@example.com' });
    expect(saved).toMatchObject({ note: '只能週末丈量', email: 'wang@example.com' });
  });

  test.each([
    [
      'an edit',
      (r: CaseRepository, seen: OrderLibraryItem) =>
        r.upsertOrderLibraryItem({ ...seen, unit: '支' }),
    ],
    [
      'a delete',
      (r: CaseRepository, seen: OrderLibraryItem) =>
        r.deleteOrderLibraryItem(seen.id, undefined, seen.updatedAt),
    ],
  ])('of the library: %s is refused', async (_, change) => {
    const { a, c, clock } = await setUp();
    clock.now = at(2);
    const seen = await a.upsertOrderLibraryItem(libraryItem());
    clock.now = at(3);
    const newer = await c.upsertOrderLibraryItem({ ...seen, orderSpec: '含安裝' });
    clock.now = at(4);
    await expect(change(a, seen)).rejects.toMatchObject({ code: 'conflict' });
    expect((await a.loadOrderLibrary()).items).toEqual([newer]);
  });

  test('a copy of an item deleted meanwhile is refused, not brought back; a new one is added', async () => {
    const { a, c, clock } = await setUp();
    clock.now = at(2);
    const seen = await a.upsertOrderLibraryItem(libraryItem());
    clock.now = at(3);
    await c.deleteOrderLibraryItem(seen.id, undefined, seen.updatedAt);
    clock.now = at(4);
    await expect(
      a.upsertOrderLibraryItem({ ...seen, unit: '支' }, undefined, { wasStored: true }),
    ).rejects.toMatchObject({
      code: 'conflict',
      message: '這個下單品項已在其他裝置刪除，尚未儲存',
    });
    expect((await a.loadOrderLibrary()).items).toEqual([]);

    const added = await a.upsertOrderLibraryItem({ ...seen, unit: '支' });
    expect((await a.loadOrderLibrary()).items).toEqual([added]);
  });

  test('another element changed meanwhile is no conflict and is kept', async () => {
    const { a, c, clock } = await setUp();
    clock.now = at(2);
    const wang = await a.upsertCustomer(newCustomer({ name: '王小姐' }));
    const lin = await a.upsertCustomer(newCustomer({ name: '林先生' }));
    clock.now = at(3);
    const linNoted = await c.upsertCustomer({ ...lin, note: '週三' });
    clock.now = at(4);
    const wangMailed = await a.upsertCustomer({ ...wang, email: 'wang@example.com' });
    expect((await a.loadCustomers()).customers).toEqual([wangMailed, linNoted]);
  });
});

describe('a document in the middle of a sync engine swap', () => {
  test('is waited for: the save goes on over the version the engine brought in', async () => {
    const { storage, a, c, clock, hooks } = await setUp();
    clock.now = at(2);
    await a.upsertCustomer(newCustomer({ name: '王小姐' }));
    await a.upsertCustomer(newCustomer({ name: '林先生' }));
    const brought = (await storage.readText('customers.json')) ?? '';
    await storage.remove('customers.json');
    hooks.duringWait = async () => {
      await storage.writeText('customers.json', brought);
    };
    clock.now = at(3);
    await c.upsertCustomer(newCustomer({ name: '陳太太' }));
    expect((await c.loadCustomers()).customers.map((x) => x.name)).toEqual([
      '王小姐',
      '林先生',
      '陳太太',
    ]);
  });

  test.each([
    ['a customer saved', (r: CaseRepository) => r.upsertCustomer(newCustomer({ name: '陳太太' }))],
    ['a library item saved', (r: CaseRepository) => r.upsertOrderLibraryItem(libraryItem())],
    ['a library item deleted', (r: CaseRepository) => r.deleteOrderLibraryItem('lib-1')],
    ['the book saved whole', (r: CaseRepository) => r.saveCustomers([], at(1))],
  ])('still missing after the wait: %s is refused and nothing is written', async (_, save) => {
    const { storage, a } = await setUp();
    await storage.remove('customers.json');
    await storage.remove('order-library.json');
    await expect(save(a)).rejects.toMatchObject({
      code: 'io',
      message: expect.stringMatching(/^(customers|order-library)\.json 不在資料夾中，尚未儲存/),
    });
    expect(await storage.exists('customers.json')).toBe(false);
    expect(await storage.exists('order-library.json')).toBe(false);
  });

  test('settings still missing are not saved afresh', async () => {
    const { storage, a } = await setUp();
    const settings = await a.loadSettings();
    if (!settings) throw new Error('not set up');
    await storage.remove('settings.json');
    await expect(a.saveSettings({ ...settings, companyName: '新名' })).rejects.toMatchObject({
      message: expect.stringMatching(/^settings\.json 不在資料夾中/),
    });
    expect(await storage.exists('settings.json')).toBe(false);
  });

  test('a case whose case.json is missing is waited for, and its stamp still checked', async () => {
    const { storage, a, c, clock, hooks } = await setUp();
    clock.now = at(2);
    const entry = await a.saveCase(
      newCaseRecord({ id: 'VSC-20260910-0001', customerId: 'c1', title: '王宅' }),
      '王',
      null,
    );
    clock.now = at(3);
    const theirs = await c.saveCase(
      { ...entry.record, title: '王宅（改）' },
      '',
      entry.record.updatedAt,
    );
    const path = `cases/${entry.folder}/case.json`;
    await storage.remove(path);
    hooks.duringWait = async () => {
      await storage.writeText(path, toJsonText(theirs.record));
    };
    clock.now = at(4);
    await expect(
      a.saveCase({ ...entry.record, address: '新店' }, '', entry.record.updatedAt),
    ).rejects.toMatchObject({ code: 'conflict' });
    expect(JSON.parse((await storage.readText(path)) ?? '')).toEqual(theirs.record);
  });

  test('a case gone for good (deleted elsewhere) is not brought back by a save', async () => {
    const { storage, a, clock } = await setUp();
    clock.now = at(2);
    const entry = await a.saveCase(
      newCaseRecord({ id: 'VSC-20260910-0001', customerId: 'c1', title: '王宅' }),
      '王',
      null,
    );
    await storage.remove(`cases/${entry.folder}`);
    await expect(a.saveCase(entry.record, '', entry.record.updatedAt)).rejects.toMatchObject({
      message: expect.stringMatching(/^案件 VSC-20260910-0001 不在資料夾中，尚未儲存/),
    });
    expect(await storage.listDirs('cases')).toEqual([]);
  });

  test('loading reads the book again rather than showing it empty', async () => {
    const { storage, a, clock, hooks } = await setUp();
    clock.now = at(2);
    await a.upsertCustomer(newCustomer({ name: '王小姐' }));
    const brought = (await storage.readText('customers.json')) ?? '';
    await storage.remove('customers.json');
    hooks.duringWait = async () => {
      await storage.writeText('customers.json', brought);
    };
    expect((await a.loadCustomers()).customers.map((x) => x.name)).toEqual(['王小姐']);
  });
});

describe('a version that arrives between a save’s read and its write', () => {
  // Runs `meanwhile` once, right after the next read of `path`: another computer's save landing
  // while this one is on its way.
  class RacingStorage extends MemoryStorage {
    race: { path: string; meanwhile: () => Promise<void> } | null = null;
    override async readText(path: string): Promise<string | null> {
      const text = await super.readText(path);
      const race = this.race;
      if (race && race.path === path) {
        this.race = null;
        await race.meanwhile();
      }
      return text;
    }
  }

  async function racing() {
    const storage = new RacingStorage();
    const clock = { now: at(1) };
    const make = () =>
      new CaseRepository(
        storage,
        () => clock.now,
        async () => {},
      );
    const a = make();
    const c = make();
    await a.initialize('沃莎設計', at(1));
    return { storage, clock, a, c };
  }

  test('another customer saved meanwhile: read again, both kept', async () => {
    const { storage, clock, a, c } = await racing();
    clock.now = at(2);
    const wang = await a.upsertCustomer(newCustomer({ name: '王小姐' }));
    const lin = await a.upsertCustomer(newCustomer({ name: '林先生' }));
    clock.now = at(3);
    let linNoted: Customer | null = null;
    storage.race = {
      path: 'customers.json',
      meanwhile: async () => {
        linNoted = await c.upsertCustomer({ ...lin, note: '週三' });
      },
    };
    const wangMailed = await a.upsertCustomer({ ...wang, email: 'wang@example.com' });
    expect((await a.loadCustomers()).customers).toEqual([wangMailed, linNoted]);
  });

  test('the same case saved meanwhile: refused, and the other version stays', async () => {
    const { storage, clock, a, c } = await racing();
    clock.now = at(2);
    const entry = await a.saveCase(
      newCaseRecord({ id: 'VSC-20260910-0001', customerId: 'c1', title: '王宅' }),
      '王',
      null,
    );
    const path = `cases/${entry.folder}/case.json`;
    clock.now = at(3);
    let theirs: unknown = null;
    storage.race = {
      path,
      meanwhile: async () => {
        theirs = (await c.saveCase({ ...entry.record, title: '他的' }, '', entry.record.updatedAt))
          .record;
      },
    };
    await expect(
      a.saveCase({ ...entry.record, title: '我的' }, '', entry.record.updatedAt),
    ).rejects.toMatchObject({
      code: 'conflict',
      message: '案件 VSC-20260910-0001 已被其他裝置修改，請重新載入後再存',
    });
    expect(JSON.parse((await storage.readText(path)) ?? '')).toEqual(theirs);
  });
});
