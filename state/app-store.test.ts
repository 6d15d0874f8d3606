import { afterEach, describe, expect, test, vi } from 'vitest';
import { newCustomer } from '../core/builders';
import { catalogueRows } from '../core/catalogue-data';
import type { OrderLibraryItem } from '../core/records';
import { CaseRepository } from '../core/repository';
import { StorageError } from '../core/storage/folder-storage';
import { type AppEnvironment, AppStore, browserTestRoot, demoRoot } from './app-store';
import { setUpFolder, type TestWorld, testWorld } from './testing';

const home = '/home/me/案件';

async function started(world: TestWorld) {
  const store = new AppStore(world.env);
  await store.start();
  return { store, state: () => store.getSnapshot(), actions: store.actions };
}

const texts = (store: AppStore) => store.getSnapshot().toasts.map((t) => `${t.kind}: ${t.text}`);

afterEach(() => {
  vi.useRealTimers();
});

describe('start-up', () => {
  test.each([
    {
      name: 'desktop with nothing remembered shows the wizard',
      world: () => testWorld(),
      root: null,
      initialized: false,
    },
    {
      name: 'desktop opens the remembered set-up folder',
      world: async () => {
        const world = testWorld();
        await setUpFolder(world, home);
        world.remembered.root = home;
        return world;
      },
      root: home,
      initialized: true,
    },
    {
      // An empty mount point where the drive used to be: not a folder to set up afresh.
      name: 'a remembered folder that is there but empty is not opened',
      world: () => {
        const world = testWorld();
        world.remembered.root = '/mnt/nas/案件';
        return world;
      },
      root: null,
      initialized: false,
    },
    {
      name: 'a phone asks for its own folder every time, whatever is remembered',
      world: () => {
        const world = testWorld({ mobile: true });
        world.remembered.root = home;
        return world;
      },
      root: '/home/me/Documents/案件資料',
      initialized: false,
    },
    {
      // The phone build is no host: its folder is the browser's own, asked for every time.
      name: 'the phone build opens its device folder, not the demo',
      world: () =>
        testWorld({
          desktop: false,
          phone: true,
          mobile: true,
          query: new URLSearchParams('demo=1'),
          mobileRoot: async () => '案件資料',
        }),
      root: '案件資料',
      initialized: false,
    },
    {
      name: 'a browser opens the demo when the address asks for it',
      world: () => testWorld({ desktop: false, query: new URLSearchParams('demo=1') }),
      root: demoRoot,
      initialized: true,
    },
    {
      name: 'inside the host the demo parameter is ignored',
      world: () => testWorld({ query: new URLSearchParams('demo=1') }),
      root: null,
      initialized: false,
    },
    {
      name: 'a plain browser waits for the user',
      world: () => testWorld({ desktop: false }),
      root: null,
      initialized: false,
    },
    {
      name: 'unreadable local storage counts as nothing remembered',
      world: () =>
        testWorld({
          readRememberedRoot: () => {
            throw new Error('SecurityError');
          },
        }),
      root: null,
      initialized: false,
    },
  ])('$name', async ({ world, root, initialized }) => {
    const { state } = await started(await world());
    expect(state()).toMatchObject({ ready: true, root, initialized });
  });

  test('the demo holds its six cases, in the trade the address names', async () => {
    const curtain = await started(
      testWorld({ desktop: false, query: new URLSearchParams('demo=1') }),
    );
    expect(curtain.state().cases).toHaveLength(6);
    expect(curtain.state().settings?.industry).toBe('curtain');
    const generic = await started(
      testWorld({ desktop: false, query: new URLSearchParams('demo=1&industry=generic') }),
    );
    expect(generic.state().settings?.industry).toBe('generic');
    expect(generic.state().orderLibrary).toEqual([]);
  });

  test('a phone whose folder cannot be had is ready, with an error notice', async () => {
    const world = testWorld({
      mobile: true,
      mobileRoot: async () => {
        throw new Error('no documents');
      },
    });
    const { store, state } = await started(world);
    expect(state()).toMatchObject({ ready: true, root: null });
    expect(texts(store)).toEqual(['error: 無法開啟手機資料夾，請重試']);
  });
});

describe('opening a folder', () => {
  test('a broken case.json is set aside and named; the folder opens and nothing is written', async () => {
    const world = testWorld();
    const storage = await setUpFolder(world, home, { cases: [{}, {}] });
    await storage.writeText('cases/VSC-20260910-0001_王小姐/case.json', '{"id": "VSC-2026');
    storage.changes.length = 0;
    world.remembered.root = home;
    const { store, state } = await started(world);
    expect(state()).toMatchObject({ ready: true, root: home, initialized: true });
    expect(state().cases.map((entry) => entry.record.id)).toEqual(['VSC-20260910-0002']);
    expect(state().unreadableCases).toMatchObject([
      {
        folder: 'VSC-20260910-0001_王小姐',
        path: 'cases/VSC-20260910-0001_王小姐/case.json',
        message: 'VSC-20260910-0001_王小姐/case.json 不是合法的 JSON，可能是同步到一半或被手動改壞',
      },
    ]);
    expect(texts(store)).toEqual([]);

    const [other] = state().cases;
    if (!other) throw new Error('no case');
    await store.actions.saveCase(other.record, { title: '改' });
    expect(storage.changes).toEqual(['write cases/VSC-20260910-0002_王小姐/case.json']);
  });

  test.each(['settings.json', 'customers.json', 'order-library.json'])(
    'a broken %s keeps the folder closed on a lasting screen, never the wizard, writing nothing',
    async (file) => {
      const world = testWorld();
      const storage = await setUpFolder(world, home, { cases: [{}] });
      const good = await storage.readText(file);
      await storage.writeText(file, '{"half');
      storage.changes.length = 0;
      world.remembered.root = home;
      const { store, state } = await started(world);
      expect(state()).toMatchObject({
        ready: true,
        root: null,
        missingRoot: null,
        brokenDocument: {
          root: home,
          file,
          message: `${file} 不是合法的 JSON，可能是同步到一半或被手動改壞`,
        },
      });
      expect(texts(store)).toEqual([]);
      expect(world.remembered.root).toBe(home);
      expect(storage.changes).toEqual([]);

      // Mended by hand, a retry opens it.
      await storage.writeText(file, good ?? '');
      await store.actions.openRoot(home);
      expect(state()).toMatchObject({ root: home, initialized: true, brokenDocument: null });
    },
  );

  // The host refuses a document that is a link leading out of the folder.
  test('a document behind a link out of the folder keeps it closed on the same screen', async () => {
    const world = testWorld();
    const storage = await setUpFolder(world, home, { cases: [{}] });
    const refusal = new StorageError(`路徑指向資料夾「${home}」以外，已拒絕存取`, 'invalid-path');
    const read = storage.readText.bind(storage);
    storage.readText = (path) => (path === 'customers.json' ? Promise.reject(refusal) : read(path));
    world.remembered.root = home;
    const { store, state } = await started(world);
    expect(state()).toMatchObject({
      root: null,
      brokenDocument: { root: home, file: 'customers.json', message: refusal.message },
    });
    expect(texts(store)).toEqual([]);
  });

  test('a failure without a message shows the general one', async () => {
    const world = testWorld({
      storageFor: () => {
        throw new Error('');
      },
    });
    const { store } = await started(world);
    await store.actions.openRoot(home);
    expect(texts(store)).toEqual(['error: 無法開啟資料夾']);
  });

  test('choosing a folder opens it and remembers it; cancelling does nothing', async () => {
    const pickFolder = vi.fn<AppEnvironment['pickFolder']>().mockResolvedValueOnce(null);
    const world = testWorld({ pickFolder });
    await setUpFolder(world, home);
    const { store, state } = await started(world);
    await store.actions.chooseRoot();
    expect(state().root).toBeNull();
    pickFolder.mockResolvedValueOnce(home);
    await store.actions.chooseRoot();
    expect(state()).toMatchObject({ root: home, initialized: true });
    expect(state().settings?.companyName).toBe('沃莎設計');
    expect(world.remembered.root).toBe(home);
  });

  test('in a browser, choosing opens the empty test folder, which is not remembered', async () => {
    const world = testWorld({ desktop: false });
    const { store, state } = await started(world);
    await store.actions.chooseRoot();
    expect(state()).toMatchObject({ root: browserTestRoot, initialized: false });
    expect(world.remembered.root).toBeNull();
  });

  test('closing forgets the folder, its data and the remembered path', async () => {
    const world = testWorld();
    await setUpFolder(world, home, { cases: [{}] });
    world.remembered.root = home;
    const { store, state } = await started(world);
    expect(state().cases).toHaveLength(1);
    store.actions.closeRoot();
    expect(state()).toMatchObject({
      root: null,
      repo: null,
      settings: null,
      initialized: false,
      cases: [],
      customers: [],
    });
    expect(world.remembered.root).toBeNull();
  });
});

describe('the order library', () => {
  const item = (fields: Partial<OrderLibraryItem>) =>
    ({ ...fromCatalogue(), ...fields }) as OrderLibraryItem;
  const fromCatalogue = () => {
    const first = catalogueRows[0];
    if (!first) throw new Error('the catalogue is empty');
    return {
      id: `catalogue-${first.id}`,
    };
  };

  test.each([
    { industry: 'curtain', builtIn: catalogueRows.length },
    { industry: '', builtIn: catalogueRows.length },
    { industry: 'generic', builtIn: 0 },
  ])(
    'trade "$industry" adds $builtIn catalogue rows after the stored items',
    async ({ industry, builtIn }) => {
      const world = testWorld();
      const storage = await setUpFolder(world, home, { industry });
      const repository = new CaseRepository(storage);
      await repository.upsertOrderLibraryItem(item({ id: 'own', productName: '自訂軌道' }));
      world.remembered.root = home;
      const { state } = await started(world);
      expect(state().orderLibrary[0]?.id).toBe('own');
      expect(state().orderLibrary).toHaveLength(1 + builtIn);
    },
  );

  test('an edited built-in item, once saved, shows once, among the stored items', async () => {
    const world = testWorld();
    await setUpFolder(world, home);
    world.remembered.root = home;
    const { store, state } = await started(world);
    const builtIn = state().orderLibrary[1];
    if (!builtIn) throw new Error('no built-in items');
    await store.actions.upsertOrderLibraryItem({ ...builtIn, note: '常用' });
    const same = state().orderLibrary.filter((shown) => shown.id === builtIn.id);
    expect(same).toHaveLength(1);
    expect(state().orderLibrary[0]).toMatchObject({ id: builtIn.id, note: '常用' });
  });
});

describe('the operation wrapper', () => {
  async function openFolder() {
    const world = testWorld();
    const storage = await setUpFolder(world, home, { cases: [{}] });
    world.remembered.root = home;
    return { ...(await started(world)), storage };
  }

  test('with no folder open it refuses without a notice', async () => {
    const { store } = await started(testWorld());
    await expect(store.actions.deleteCase('VSC-20260910-0001')).rejects.toMatchObject({
      message: '尚未開啟資料夾',
      code: 'io',
    });
    expect(texts(store)).toEqual([]);
  });

  test('a conflict reloads everything and says so', async () => {
    const { store, state, storage } = await openFolder();
    const [entry] = state().cases;
    if (!entry) throw new Error('no case');
    // Another computer saves the case first.
    const elsewhere = new CaseRepository(storage, () => '2026-09-30T00:00:00.000Z');
    await elsewhere.saveCase({ ...entry.record, title: '別台改的' }, '', entry.record.updatedAt);
    await expect(store.actions.saveCase(entry.record, { title: '我改的' })).rejects.toMatchObject({
      code: 'conflict',
    });
    expect(texts(store)).toEqual([
      'error: 案件 VSC-20260910-0001 已被其他裝置修改，請重新載入後再存（已重新載入最新資料）',
    ]);
    expect(state().cases[0]?.record.title).toBe('別台改的');
  });

  test.each([
    { thrown: new StorageError('寫入失敗：磁碟已滿', 'io'), shown: 'error: 寫入失敗：磁碟已滿' },
    { thrown: new Error(''), shown: 'error: 操作失敗' },
  ])('any other failure shows "$shown" and reloads nothing', async ({ thrown, shown }) => {
    const { store, state, storage } = await openFolder();
    const before = state();
    vi.spyOn(storage, 'remove').mockRejectedValueOnce(thrown);
    await expect(store.actions.deleteCase('VSC-20260910-0001')).rejects.toBe(thrown);
    expect(texts(store)).toEqual([shown]);
    expect(state().cases).toBe(before.cases);
  });

  test.each([
    {
      action: 'saveSettings',
      run: (store: AppStore) => {
        const settings = store.getSnapshot().settings;
        if (!settings) throw new Error('not set up');
        return store.actions.saveSettings({ ...settings, companyName: '新名字' });
      },
      notice: '設定已儲存',
    },
    {
      action: 'deleteCase',
      run: (store: AppStore) => store.actions.deleteCase('VSC-20260910-0001'),
      notice: '案件已刪除',
    },
    {
      action: 'deleteOrderLibraryItem',
      run: (store: AppStore) => store.actions.deleteOrderLibraryItem('nothing'),
      notice: '下單品項已刪除',
    },
  ])('$action reloads and says "$notice"', async ({ run, notice }) => {
    const { store, state } = await openFolder();
    const before = state();
    await run(store);
    expect(texts(store)).toEqual([`info: ${notice}`]);
    expect(state()).not.toBe(before);
  });

  test('a saved case keeps its identity fields from the stored record', async () => {
    const { store, state } = await openFolder();
    const [entry] = state().cases;
    if (!entry) throw new Error('no case');
    const saved = await store.actions.saveCase(entry.record, {
      title: '改過',
      id: 'VSC-OTHER',
      createdAt: '1999-01-01T00:00:00.000Z',
    });
    expect(saved.record).toMatchObject({ id: entry.record.id, createdAt: entry.record.createdAt });
    expect(saved.record.updatedAt > entry.record.updatedAt).toBe(true);
    expect(state().cases[0]?.record.title).toBe('改過');
  });
});

describe('notices', () => {
  test('stack in order and go away after 3 s, errors after 6 s', async () => {
    vi.useFakeTimers();
    const { store } = await started(testWorld());
    store.actions.notify('已儲存');
    store.actions.notify('失敗了', 'error');
    store.actions.notify('又一則');
    expect(store.getSnapshot().toasts.map((t) => t.id)).toEqual([1, 2, 3]);
    vi.advanceTimersByTime(2999);
    expect(texts(store)).toHaveLength(3);
    vi.advanceTimersByTime(1);
    expect(texts(store)).toEqual(['error: 失敗了']);
    vi.advanceTimersByTime(2999);
    expect(texts(store)).toEqual(['error: 失敗了']);
    vi.advanceTimersByTime(1);
    expect(texts(store)).toEqual([]);
  });

  test('an undo offer runs once, leaves after 8 s or when taken back, and says when it fails', async () => {
    vi.useFakeTimers();
    const { store } = await started(testWorld());
    const undo = vi.fn();
    store.actions.offerUndo('已刪除 W01', undo);
    const withdraw = store.actions.offerUndo('已刪除 W02', vi.fn());
    store.actions.offerUndo('已刪除 W03', () => Promise.reject(new Error('磁碟已滿')));
    withdraw();
    expect(texts(store)).toEqual(['info: 已刪除 W01', 'info: 已刪除 W03']);
    const [first, third] = store.getSnapshot().toasts;
    first?.undo?.();
    first?.undo?.();
    third?.undo?.();
    await vi.waitFor(() => expect(texts(store)).toEqual(['error: 無法復原：磁碟已滿']));
    expect(undo).toHaveBeenCalledTimes(1);

    store.actions.offerUndo('已刪除 W04', vi.fn());
    vi.advanceTimersByTime(7999);
    expect(texts(store)).toContain('info: 已刪除 W04');
    vi.advanceTimersByTime(1);
    expect(texts(store)).not.toContain('info: 已刪除 W04');
  });
});

describe('setting up', () => {
  const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10]);

  test('stores the choices and the logo, then shows the folder as set up', async () => {
    const world = testWorld({ pickFolder: async () => home });
    const { store, state } = await started(world);
    await store.actions.chooseRoot();
    expect(state()).toMatchObject({ root: home, initialized: false });
    await store.actions.initialize({
      companyName: '沃莎設計',
      industry: 'generic',
      caseNumberPrefix: 'ABX12',
      logo: new Blob([png], { type: 'image/png' }),
      statusLabels: { measured: '已勘場' },
      hiddenStatuses: ['cancelled'],
      assignees: ['小林', '阿豪'],
      factories: ['大同窗簾'],
    });
    expect(state().settings).toMatchObject({
      companyName: '沃莎設計',
      industry: 'generic',
      caseNumberPrefix: 'ABX12',
      logoPath: 'logo.png',
      statusLabels: { measured: '已勘場' },
      hiddenStatuses: ['cancelled'],
      assignees: ['小林', '阿豪'],
      factories: ['大同窗簾'],
    });
    expect(state()).toMatchObject({ initialized: true, logoUrl: 'blob:logo-1' });
    expect(await world.folders.get(home)?.readBytes('logo.png')).toEqual(png);
    expect(texts(store)).toEqual(['info: 資料夾已初始化']);
  });

  test('without choices the defaults are stored', async () => {
    const world = testWorld({ pickFolder: async () => home });
    const { store, state } = await started(world);
    await store.actions.chooseRoot();
    await store.actions.initialize({ companyName: '沃莎設計' });
    expect(state().settings).toMatchObject({
      industry: 'curtain',
      caseNumberPrefix: 'VSC',
      logoPath: null,
      statusLabels: {},
      assignees: [],
    });
  });

  test('a folder another computer set up meanwhile opens with its settings', async () => {
    const world = testWorld({ pickFolder: async () => home });
    const { store, state } = await started(world);
    await store.actions.chooseRoot();
    await setUpFolder(world, home);
    await expect(store.actions.initialize({ companyName: '我家' })).rejects.toMatchObject({
      code: 'conflict',
    });
    expect(texts(store)).toEqual(['error: 此資料夾已經初始化過（已重新載入最新資料）']);
    expect(state()).toMatchObject({ initialized: true, settings: { companyName: '沃莎設計' } });
  });

  test('a picked logo that can no longer be read is reported and nothing is set up', async () => {
    const world = testWorld({ pickFolder: async () => home });
    const { store, state } = await started(world);
    await store.actions.chooseRoot();
    const vanished = new Blob([png]);
    vi.spyOn(vanished, 'arrayBuffer').mockRejectedValue(new DOMException('gone', 'NotFoundError'));
    await expect(
      store.actions.initialize({ companyName: '沃莎', logo: vanished }),
    ).rejects.toThrow();
    expect(texts(store)).toEqual(['error: 無法讀取選擇的檔案，請重新選擇']);
    expect(state().initialized).toBe(false);
    expect(world.folders.get(home)?.changes).toEqual([]);
  });

  test('a logo path that cannot be read leaves the folder opening without a logo', async () => {
    const world = testWorld();
    const storage = await setUpFolder(world, home);
    const settings = JSON.parse((await storage.readText('settings.json')) ?? '{}');
    await storage.writeText(
      'settings.json',
      JSON.stringify({ ...settings, logoPath: '../logo.png' }),
    );
    world.remembered.root = home;
    const { store, state } = await started(world);
    expect(state()).toMatchObject({ root: home, initialized: true, logoUrl: null });
    expect(texts(store)).toEqual([]);
  });

  test('a new logo replaces the old address and removing it releases it', async () => {
    const world = testWorld();
    await setUpFolder(world, home);
    world.remembered.root = home;
    const { store, state } = await started(world);
    await store.actions.setLogo(new Blob([png]));
    expect(state().logoUrl).toBe('blob:logo-1');
    await store.actions.refresh();
    expect(state().logoUrl).toBe('blob:logo-1');
    await store.actions.setLogo(null);
    expect(state()).toMatchObject({ logoUrl: null, settings: { logoPath: null } });
    expect(world.released).toEqual(['blob:logo-1']);
    expect(await world.folders.get(home)?.exists('logo.png')).toBe(false);
  });
});

describe('creating a case', () => {
  test('numbers it with the folder prefix and names its folder after a customer added just now', async () => {
    const world = testWorld();
    const storage = await setUpFolder(world, home, { cases: [{}] });
    world.remembered.root = home;
    const { store, state } = await started(world);
    const settings = state().settings;
    if (!settings) throw new Error('not set up');
    await store.actions.saveSettings({ ...settings, caseNumberPrefix: 'ABC' });
    // Added by the same dialog a moment ago, not yet in the loaded list.
    const customer = await new CaseRepository(storage).upsertCustomer(
      newCustomer({ name: '陳先生' }),
    );
    const entry = await store.actions.createCase({
      customerId: customer.id,
      title: '陳宅客廳',
      address: '台北市',
      assignedTo: '小林',
    });
    expect(entry.folder).toBe('ABC-20260919-0002_陳先生');
    expect(entry.record).toMatchObject({
      title: '陳宅客廳',
      address: '台北市',
      assignedTo: '小林',
    });
    expect(state().cases.map((c) => c.record.id)).toContain('ABC-20260919-0002');
  });
});
