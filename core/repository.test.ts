import { describe, expect, test } from 'vitest';
import { newCaseRecord, newCaseWindow, newCustomer, newSettings } from './builders';
import type { CaseRecord, OrderLibraryItem, Settings } from './records';
import { CaseRepository, caseFolderName, isCaseFilePath, toJsonText } from './repository';
import { StorageError, type VersionedText } from './storage/folder-storage';
import { MemoryStorage } from './storage/memory-storage';

// 02:00 UTC on the given day of September 2026, plus some milliseconds.
const at = (day: number, ms = 0) => new Date(Date.UTC(2026, 8, day, 2, 0, 0, ms)).toISOString();

// Listings of the desktop host leave out names that begin with ".".
class HostListingStorage extends MemoryStorage {
  override async listFiles(path: string): Promise<string[]> {
    return (await super.listFiles(path)).filter((name) => !name.startsWith('.'));
  }
}

// Reads many files in one call, as over the desktop host; a path in `unreadable` fails the way
// the host fails a file it may not read.
class BatchReadingStorage extends MemoryStorage {
  readonly unreadable = new Set<string>();

  readTexts(paths: readonly string[]): Promise<string | null>[] {
    return paths.map((path) =>
      this.unreadable.has(path)
        ? Promise.reject(new StorageError('Permission denied (os error 13)'))
        : this.readText(path),
    );
  }
}

function setup(storage = new MemoryStorage()) {
  const clock = { now: at(1) };
  const repository = new CaseRepository(storage, () => clock.now);
  return { storage, repository, clock };
}

const caseRecord = (fields: Partial<CaseRecord> = {}): CaseRecord => ({
  ...newCaseRecord({ id: 'VSC-20260910-0001', customerId: 'c1', title: '王宅全室窗簾' }, at(1)),
  ...fields,
});

const libraryItem = (fields: Partial<OrderLibraryItem> = {}): OrderLibraryItem => ({
  id: 'lib-1',
  type: 'track',
  supplierName: '宏昇軌道',
  brand: '',
  series: '',
  productName: '鋁軌',
  productCode: '',
  colorCode: '',
  unit: '米',
  orderSpec: '',
  note: '',
  active: true,
  createdAt: at(1),
  updatedAt: at(1),
  ...fields,
});

describe('setting up a folder', () => {
  test('writes settings, an empty customer book and library, and the cases folder', async () => {
    const { storage, repository } = setup();
    expect(await repository.isInitialized()).toBe(false);
    const settings = await repository.initialize('沃莎設計', at(2));
    expect(await repository.isInitialized()).toBe(true);
    expect(await repository.loadSettings()).toEqual(settings);
    expect(settings).toMatchObject({
      companyName: '沃莎設計',
      industry: 'curtain',
      updatedAt: at(2),
    });
    expect(await storage.readText('customers.json')).toBe(
      `{\n  "schemaVersion": 1,\n  "customers": [],\n  "updatedAt": "${at(2)}"\n}\n`,
    );
    expect(await repository.loadOrderLibrary()).toEqual({
      schemaVersion: 1,
      items: [],
      updatedAt: at(2),
    });
    expect(await storage.exists('cases')).toBe(true);
  });

  test('refuses a folder that already has settings and writes nothing', async () => {
    const { storage, repository } = setup();
    await repository.initialize('沃莎設計', at(2));
    await repository.upsertCustomer(newCustomer({ name: '王小姐' }), at(3));
    const before = await storage.readText('customers.json');
    await expect(repository.initialize('別家', at(4))).rejects.toMatchObject({
      name: 'StorageError',
      code: 'conflict',
      message: '此資料夾已經初始化過',
    });
    expect((await repository.loadSettings())?.companyName).toBe('沃莎設計');
    expect(await storage.readText('customers.json')).toBe(before);
  });

  test('stores the choices and the logo with the first settings document', async () => {
    const { storage, repository } = setup();
    const choices = {
      industry: 'generic',
      caseNumberPrefix: 'ABX12',
      statusLabels: { measured: '已勘場' },
      hiddenStatuses: ['cancelled' as const],
      assignees: ['小林'],
      factories: ['大同窗簾'],
    };
    const logo = new Uint8Array([0x89, 0x50, 0x4e, 0x47]);
    const settings = await repository.initialize('沃莎設計', at(2), choices, logo);
    expect(settings).toMatchObject({ ...choices, logoPath: 'logo.png', createdAt: at(2) });
    expect(JSON.parse((await storage.readText('settings.json')) ?? '')).toEqual(settings);
    expect(await repository.readLogo('logo.png')).toEqual(logo);
  });

  test('without a logo or choices the defaults stand and no logo.png is written', async () => {
    const { storage, repository } = setup();
    const settings = await repository.initialize('沃莎設計', at(2), { industry: undefined });
    expect(settings).toEqual(newSettings('沃莎設計', at(2)));
    expect(await storage.exists('logo.png')).toBe(false);
  });

  test('keeps a customer book and library that a half-synced folder already holds', async () => {
    const { storage, repository } = setup();
    const customers = `{"schemaVersion":1,"customers":[{"id":"c1","name":"王小姐"}],"updatedAt":"${at(1)}"}`;
    await storage.writeText('customers.json', customers);
    await repository.initialize('沃莎設計', at(2));
    expect(await storage.readText('customers.json')).toBe(customers);
    expect((await repository.loadOrderLibrary()).updatedAt).toBe(at(2));
  });

  test('a setup that fails before the settings are written leaves the folder not set up', async () => {
    const { storage, repository } = setup(
      new (class extends MemoryStorage {
        override async mkdir(): Promise<void> {
          throw new StorageError('磁碟已滿', 'io');
        }
      })(),
    );
    await expect(repository.initialize('沃莎設計')).rejects.toThrow('磁碟已滿');
    expect(await storage.exists('settings.json')).toBe(false);
    expect(await repository.isInitialized()).toBe(false);
  });

  test('a folder set up only part way reads its missing documents as empty', async () => {
    const { storage, repository } = setup();
    await storage.writeText('settings.json', toJsonText(newSettings('沃莎設計', at(1))));
    expect(await repository.loadCustomers()).toEqual({
      schemaVersion: 1,
      customers: [],
      updatedAt: '',
    });
    expect(await repository.loadOrderLibrary()).toEqual({
      schemaVersion: 1,
      items: [],
      updatedAt: '',
    });
    expect(await repository.listCases()).toEqual([]);
    const saved = await repository.saveCase(caseRecord(), '', null, at(2));
    expect(await repository.loadCase(saved.record.id)).toEqual(saved);
  });
});

describe('the JSON text form', () => {
  test('is two-space JSON with a final line feed, non-ASCII as is and absent fields left out', async () => {
    const { storage, repository } = setup();
    const settings = await repository.initialize('沃莎設計', at(1));
    const edited = {
      ...settings,
      statusLabels: { measured: '已勘場' },
      assignees: ['小林'],
      signing: undefined,
      addedElsewhere: { kept: true },
    } as Settings;
    await repository.saveSettings(edited, at(2));
    expect(await storage.readText('settings.json')).toBe(`{
  "schemaVersion": 1,
  "companyName": "沃莎設計",
  "industry": "curtain",
  "logoPath": null,
  "caseNumberPrefix": "VSC",
  "statusLabels": {
    "measured": "已勘場"
  },
  "hiddenStatuses": [],
  "assignees": [
    "小林"
  ],
  "factories": [],
  "createdAt": "${at(1)}",
  "updatedAt": "${at(2)}",
  "addedElsewhere": {
    "kept": true
  }
}
`);
  });

  test('passes fields this version does not know through a load and a save, in their places', async () => {
    const { storage, repository } = setup();
    const window = { ...newCaseWindow({ code: 'W01' }), frameColour: '白' };
    const entries = Object.entries(caseRecord({ windows: [window], updatedAt: at(2) }));
    entries.splice(2, 0, ['legacyCode', 'A7']);
    const stored = Object.fromEntries([...entries, ['fromNewerVersion', [1, 2]]]);
    const path = 'cases/VSC-20260910-0001_王小姐/case.json';
    await storage.writeText(path, toJsonText(stored));
    const entry = await repository.loadCase('VSC-20260910-0001');
    if (!entry) throw new Error('case not found');
    await repository.saveCase({ ...entry.record, title: '王宅客廳' }, '', at(2), at(3));
    const text = (await storage.readText(path)) ?? '';
    expect(text).toBe(toJsonText({ ...stored, title: '王宅客廳', updatedAt: at(3) }));
    expect(Object.keys(JSON.parse(text))).toEqual(Object.keys(stored));
    expect(JSON.parse(text).windows[0].frameColour).toBe('白');
  });

  test('keeps unknown fields of the customer book when one customer is saved', async () => {
    const { storage, repository } = setup();
    const book = { schemaVersion: 1, exportedBy: '舊版', customers: [], updatedAt: at(1) };
    await storage.writeText('customers.json', toJsonText(book));
    const customer = await repository.upsertCustomer(newCustomer({ name: '王小姐' }), at(2));
    expect(await storage.readText('customers.json')).toBe(
      toJsonText({ ...book, customers: [customer], updatedAt: at(2) }),
    );
  });

  test('a case without quotes is stored without the field', async () => {
    const { storage, repository } = setup();
    const { folder } = await repository.saveCase(caseRecord(), '', null, at(2));
    const text = await storage.readText(`cases/${folder}/case.json`);
    expect(JSON.parse(text ?? '')).not.toHaveProperty('quotes');
  });
});

type Document = {
  name: string;
  path: string;
  message: string;
  seed: (repository: CaseRepository, time: string) => Promise<unknown>;
  save: (repository: CaseRepository, expected: string, time?: string) => Promise<unknown>;
  stamp: (repository: CaseRepository) => Promise<string | undefined>;
};

const caseId = 'VSC-20260910-0001';
const documents: Document[] = [
  {
    name: 'settings',
    path: 'settings.json',
    message: '設定已被其他裝置修改，請重新載入',
    seed: (repository, time) => repository.initialize('沃莎設計', time),
    save: async (repository, expected, time) => {
      const settings = (await repository.loadSettings()) as Settings;
      return repository.saveSettings(
        { ...settings, updatedAt: expected, factories: ['大同'] },
        time,
      );
    },
    stamp: async (repository) => (await repository.loadSettings())?.updatedAt,
  },
  {
    name: 'customer book',
    path: 'customers.json',
    message: '客戶資料已被其他裝置修改，請重新載入',
    seed: (repository, time) => repository.initialize('沃莎設計', time),
    save: (repository, expected, time) =>
      repository.saveCustomers([newCustomer({ name: '王小姐' })], expected, time),
    stamp: async (repository) => (await repository.loadCustomers()).updatedAt,
  },
  {
    name: 'order library',
    path: 'order-library.json',
    message: '下單資料庫已被其他裝置修改，請重新載入',
    seed: (repository, time) => repository.initialize('沃莎設計', time),
    save: (repository, expected, time) =>
      repository.saveOrderLibrary([libraryItem()], expected, time),
    stamp: async (repository) => (await repository.loadOrderLibrary()).updatedAt,
  },
  {
    name: 'case',
    path: `cases/${caseId}_王小姐/case.json`,
    message: `案件 ${caseId} 已被其他裝置修改，請重新載入後再存`,
    seed: (repository, time) => repository.saveCase(caseRecord(), '王小姐', null, time),
    save: (repository, expected, time) =>
      repository.saveCase(caseRecord({ title: '改過的案名' }), '', expected, time),
    stamp: async (repository) => (await repository.loadCase(caseId))?.record.updatedAt,
  },
];

describe.each(documents)('saving the $name', (document) => {
  test('is refused when the stored copy is newer than the edit, and writes nothing', async () => {
    const { storage, repository } = setup();
    await document.seed(repository, at(5));
    const before = await storage.readText(document.path);
    await expect(document.save(repository, at(4), at(6))).rejects.toMatchObject({
      name: 'StorageError',
      code: 'conflict',
      message: document.message,
    });
    expect(await storage.readText(document.path)).toBe(before);
  });

  test('goes ahead from the stored stamp and takes the time of the save', async () => {
    const { repository } = setup();
    await document.seed(repository, at(5));
    await document.save(repository, at(5), at(6));
    expect(await document.stamp(repository)).toBe(at(6));
  });

  test("moves the stamp forward even when this computer's clock is behind", async () => {
    const { repository, clock } = setup();
    await document.seed(repository, at(5));
    clock.now = at(3);
    await document.save(repository, at(5));
    expect(await document.stamp(repository)).toBe(at(5, 1));
    await document.save(repository, at(5, 1));
    expect(await document.stamp(repository)).toBe(at(5, 2));
  });
});

describe('upserts', () => {
  test('replace an element in place or append it, stamped with the time', async () => {
    const { repository } = setup();
    await repository.initialize('沃莎設計', at(1));
    const wang = await repository.upsertCustomer(newCustomer({ name: '王小姐' }), at(2));
    const chen = await repository.upsertCustomer(newCustomer({ name: '陳先生' }), at(3));
    const renamed = await repository.upsertCustomer({ ...wang, name: '王太太' }, at(4));
    expect(renamed).toEqual({ ...wang, name: '王太太', updatedAt: at(4) });
    const book = await repository.loadCustomers();
    expect(book.customers).toEqual([renamed, chen]);
    expect(book.updatedAt).toBe(at(4));
  });

  test('keep what another computer saved to other elements before the read', async () => {
    const { storage, repository } = setup();
    const elsewhere = new CaseRepository(storage);
    await repository.initialize('沃莎設計', at(1));
    const track = await repository.upsertOrderLibraryItem(libraryItem(), at(2));
    const motor = await elsewhere.upsertOrderLibraryItem(
      libraryItem({ id: 'lib-2', type: 'motor' }),
      at(3),
    );
    const edited = await repository.upsertOrderLibraryItem({ ...track, unit: '支' }, at(4));
    expect((await repository.loadOrderLibrary()).items).toEqual([edited, motor]);
  });

  test.each([
    ['upsertCustomer', (r: CaseRepository) => r.upsertCustomer(newCustomer({ name: '王小姐' }))],
    ['upsertOrderLibraryItem', (r: CaseRepository) => r.upsertOrderLibraryItem(libraryItem())],
    ['deleteOrderLibraryItem', (r: CaseRepository) => r.deleteOrderLibraryItem('lib-1')],
  ])('%s moves the stamp forward even when the clock is behind', async (_name, run) => {
    const { repository, clock } = setup();
    await repository.initialize('沃莎設計', at(5));
    clock.now = at(3);
    const result = (await run(repository)) as { updatedAt: string };
    expect(result.updatedAt).toBe(at(5, 1));
  });

  test('deleting a library item drops every item of that id and nothing else', async () => {
    const { repository } = setup();
    await repository.initialize('沃莎設計', at(1));
    const keep = libraryItem({ id: 'lib-2' });
    await repository.saveOrderLibrary([libraryItem(), keep, libraryItem()], at(1), at(2));
    const library = await repository.deleteOrderLibraryItem('lib-1', at(3));
    expect(library.items).toEqual([keep]);
    expect(await repository.loadOrderLibrary()).toEqual(library);
    await expect(repository.deleteOrderLibraryItem('none', at(4))).resolves.toMatchObject({
      items: [keep],
    });
  });
});

describe('damaged documents', () => {
  const caseFolder = `${caseId}_王小姐`;
  const goodCase = toJsonText(caseRecord());
  const withCase = (change: (record: Record<string, unknown>) => unknown) =>
    JSON.stringify(change(JSON.parse(goodCase)));
  const settingsDocument = {
    path: 'settings.json',
    load: (r: CaseRepository) => r.loadSettings(),
    save: (r: CaseRepository) =>
      r.saveSettings({ ...newSettings('x', at(1)), updatedAt: at(9) }, at(9)),
  };
  const customersDocument = {
    path: 'customers.json',
    load: (r: CaseRepository) => r.loadCustomers(),
    save: (r: CaseRepository) => r.upsertCustomer(newCustomer({ name: '王小姐' }), at(9)),
  };
  const libraryDocument = {
    path: 'order-library.json',
    load: (r: CaseRepository) => r.loadOrderLibrary(),
    save: (r: CaseRepository) => r.upsertOrderLibraryItem(libraryItem(), at(9)),
  };
  const caseDocument = {
    path: `cases/${caseFolder}/case.json`,
    name: `${caseFolder}/case.json`,
    load: (r: CaseRepository) => r.loadCase(caseId),
    save: (r: CaseRepository) => r.saveCase(caseRecord(), '', at(9), at(9)),
  };

  test.each([
    ['half-synced settings', settingsDocument, '{"companyName": "沃'],
    ['empty settings', settingsDocument, ''],
    ['settings that are a list', settingsDocument, '[]'],
    [
      'settings without assignees',
      settingsDocument,
      '{"statusLabels":{},"hiddenStatuses":[],"factories":[]}',
    ],
    [
      'a customer book whose customers are no list',
      customersDocument,
      '{"customers":{},"updatedAt":""}',
    ],
    ['a customer book holding null', customersDocument, '{"customers":[null],"updatedAt":""}'],
    ['a library without items', libraryDocument, '{"schemaVersion":1,"updatedAt":""}'],
    ['a library that is text', libraryDocument, '"items"'],
    ['a case cut short', caseDocument, goodCase.slice(0, 200)],
    ['a case whose windows are no list', caseDocument, withCase((c) => ({ ...c, windows: {} }))],
    [
      'a case with a window without photos',
      caseDocument,
      withCase((c) => ({ ...c, windows: [{ id: 'w' }] })),
    ],
    ['a case whose quotes are no list', caseDocument, withCase((c) => ({ ...c, quotes: 'none' }))],
    ['a case without a number', caseDocument, withCase((c) => ({ ...c, id: 7 }))],
    ['a case that is null', caseDocument, 'null'],
  ])('%s are named to the user and never written over', async (_label, document, text) => {
    const { storage, repository } = setup();
    await storage.writeText(document.path, text);
    const name = 'name' in document ? document.name : document.path;
    const failure = {
      name: 'StorageError',
      code: 'io',
      message: `${name} 不是合法的 JSON，可能是同步到一半或被手動改壞`,
    };
    await expect(document.load(repository)).rejects.toMatchObject(failure);
    await expect(document.save(repository)).rejects.toMatchObject(failure);
    expect(await storage.readText(document.path)).toBe(text);
  });

  test('a byte-order mark from a text editor is not damage', async () => {
    const { storage, repository } = setup();
    await storage.writeBytes(
      'customers.json',
      new TextEncoder().encode(
        `\uFEFF${toJsonText({ schemaVersion: 1, customers: [], updatedAt: at(1) })}`,
      ),
    );
    expect((await repository.loadCustomers()).updatedAt).toBe(at(1));
  });

  test('a damaged case is set aside: the others list, its number stays taken, nothing is written over', async () => {
    const { storage, repository } = setup();
    await repository.saveCase(caseRecord({ id: 'VSC-20260910-0001' }), '', null, at(2));
    await storage.writeText('cases/VSC-20260910-0002/case.json', '{');
    await storage.writeText('cases/VSC-20260910-0003_林/case.json', '[]');
    const { cases, unreadable } = await repository.scanCases();
    expect(cases.map((entry) => entry.folder)).toEqual(['VSC-20260910-0001']);
    expect(unreadable).toEqual([
      {
        folder: 'VSC-20260910-0002',
        path: 'cases/VSC-20260910-0002/case.json',
        message: 'VSC-20260910-0002/case.json 不是合法的 JSON，可能是同步到一半或被手動改壞',
        detail: expect.stringMatching(/JSON/),
      },
      {
        folder: 'VSC-20260910-0003_林',
        path: 'cases/VSC-20260910-0003_林/case.json',
        message: 'VSC-20260910-0003_林/case.json 不是合法的 JSON，可能是同步到一半或被手動改壞',
        detail: '內容的欄位不是這個檔案該有的樣子',
      },
    ]);
    expect(await repository.listCases()).toEqual(cases);
    expect(await repository.nextCaseId('VSC', new Date(2026, 8, 10))).toBe('VSC-20260910-0004');
    await expect(
      repository.saveCase(caseRecord({ id: 'VSC-20260910-0002' }), '', at(2), at(3)),
    ).rejects.toMatchObject({ code: 'io' });
    expect(await storage.readText('cases/VSC-20260910-0002/case.json')).toBe('{');
  });
});

describe('cases read many at a time', () => {
  async function fill(storage: MemoryStorage) {
    const { repository } = setup(storage);
    const save = (id: string, name: string, time: string) =>
      repository.saveCase(caseRecord({ id }), name, null, time);
    await save('VSC-20260910-0001', '王小姐', at(3));
    await save('VSC-20260911-0002', '', at(5));
    await save('VSC-20260913-0003', '', at(3));
    await storage.mkdir('cases/notes');
    return repository;
  }

  test('are listed as when read one by one', async () => {
    const oneByOne = await (await fill(new MemoryStorage())).listCases();
    const batched = await (await fill(new BatchReadingStorage())).listCases();
    expect(batched).toEqual(oneByOne);
    expect(batched.map((entry) => entry.folder)).toEqual([
      'VSC-20260911-0002',
      'VSC-20260910-0001_王小姐',
      'VSC-20260913-0003',
    ]);
  });

  test('damaged and unreadable files are set aside in folder order, however the reads finish', async () => {
    const storage = new BatchReadingStorage();
    const repository = await fill(storage);
    await storage.writeText('cases/VSC-20260913-0003/case.json', '{');
    storage.unreadable.add('cases/VSC-20260910-0001_王小姐/case.json');
    const { cases, unreadable } = await repository.scanCases();
    expect(cases.map((entry) => entry.folder)).toEqual(['VSC-20260911-0002']);
    expect(unreadable.map(({ folder, message }) => [folder, message])).toEqual([
      ['VSC-20260910-0001_王小姐', 'Permission denied (os error 13)'],
      [
        'VSC-20260913-0003',
        'VSC-20260913-0003/case.json 不是合法的 JSON，可能是同步到一半或被手動改壞',
      ],
    ]);
  });
});

// Names a version for every file write, as the desktop host does from a file's stamps; a path
// still at the version the caller knew is not read again. `fresh` stands for files changed too
// recently to name a version.
class VersioningStorage extends MemoryStorage {
  private readonly versions = new Map<string, number>();
  private writes = 0;
  fresh = false;
  readonly read: string[] = [];

  override async writeText(path: string, text: string, replacing?: string): Promise<void> {
    await super.writeText(path, text, replacing);
    this.versions.set(path, ++this.writes);
  }

  readChangedTexts(paths: readonly string[], known: readonly string[]) {
    return paths.map(async (path, i): Promise<VersionedText> => {
      const version = this.fresh ? '' : String(this.versions.get(path) ?? '');
      if (version !== '' && known[i] === version) return { same: true };
      this.read.push(path);
      return { text: await this.readText(path), version };
    });
  }
}

describe('cases read again on a reload', () => {
  const folders = ['VSC-20260910-0001_王小姐', 'VSC-20260911-0002', 'VSC-20260913-0003'];
  const paths = folders.map((folder) => `cases/${folder}/case.json`);

  async function filled() {
    const storage = new VersioningStorage();
    const { repository } = setup(storage);
    await repository.saveCase(caseRecord({ id: 'VSC-20260910-0001' }), '王小姐', null, at(3));
    await repository.saveCase(caseRecord({ id: 'VSC-20260911-0002' }), '', null, at(5));
    await repository.saveCase(caseRecord({ id: 'VSC-20260913-0003' }), '', null, at(4));
    const first = await repository.listCases();
    expect(storage.read.sort()).toEqual(paths);
    storage.read.length = 0;
    return { storage, repository, first };
  }

  const recordOf = (cases: { folder: string; record: CaseRecord }[], folder: string) =>
    cases.find((entry) => entry.folder === folder)?.record;

  test('are only those changed since, the others keeping their records', async () => {
    const { storage, repository, first } = await filled();
    const stored = recordOf(first, 'VSC-20260911-0002') as CaseRecord;
    await repository.saveCase({ ...stored, title: '改過的案名' }, '', stored.updatedAt, at(6));
    // Changed behind the repository's back, as a sync engine brings another computer's edit.
    const other = recordOf(first, 'VSC-20260913-0003') as CaseRecord;
    await storage.writeText(paths[2] as string, toJsonText({ ...other, title: '別台電腦改的' }));
    const again = await repository.listCases();
    expect(storage.read.sort()).toEqual([paths[1], paths[2]]);
    expect(recordOf(again, 'VSC-20260911-0002')?.title).toBe('改過的案名');
    expect(recordOf(again, 'VSC-20260913-0003')?.title).toBe('別台電腦改的');
    expect(recordOf(again, folders[0] as string)).toBe(recordOf(first, folders[0] as string));
    // What a repository reading everything afresh lists.
    expect(again).toEqual(await new CaseRepository(storage).listCases());
  });

  test('a removed case is gone, a damaged one set aside, and files without a version read every time', async () => {
    const { storage, repository } = await filled();
    await storage.remove(`cases/${folders[0]}`);
    await storage.writeText(paths[1] as string, '{');
    const { cases, unreadable } = await repository.scanCases();
    expect(cases.map((entry) => entry.folder)).toEqual([folders[2]]);
    expect(unreadable.map((entry) => entry.folder)).toEqual([folders[1]]);
    storage.fresh = true;
    storage.read.length = 0;
    await repository.listCases();
    await repository.listCases();
    expect(storage.read).toEqual([paths[1], paths[2], paths[1], paths[2]]);
  });
});

describe('cases', () => {
  test('are listed newest first, folders without case.json passed over, equal stamps in folder order', async () => {
    const { storage, repository } = setup();
    const save = (id: string, name: string, time: string) =>
      repository.saveCase(caseRecord({ id }), name, null, time);
    await save('VSC-20260910-0001', '王小姐', at(3));
    await save('VSC-20260911-0002', '', at(5));
    await save('VSC-20260912-0003', '林太太', at(4));
    await save('VSC-20260913-0004', '', at(4));
    await storage.mkdir('cases/notes');
    const listed = await repository.listCases();
    expect(listed.map((entry) => entry.folder)).toEqual([
      'VSC-20260911-0002',
      'VSC-20260912-0003_林太太',
      'VSC-20260913-0004',
      'VSC-20260910-0001_王小姐',
    ]);
    expect(listed[0]?.record).toEqual(caseRecord({ id: 'VSC-20260911-0002', updatedAt: at(5) }));
  });

  test('are found by number, not by a number that merely starts the same way', async () => {
    const { storage, repository } = setup();
    await storage.mkdir('cases/VSC-20260910-00011');
    await storage.mkdir('cases/VSC-20260910-0001_王小姐');
    await storage.mkdir('cases/VSC-20260910-0002');
    expect(await repository.findCaseFolder('VSC-20260910-0001')).toBe('VSC-20260910-0001_王小姐');
    expect(await repository.findCaseFolder('VSC-20260910-0002')).toBe('VSC-20260910-0002');
    expect(await repository.findCaseFolder('VSC-20260910-0003')).toBeNull();
    expect(await repository.loadCase('VSC-20260910-0001')).toBeNull();
  });

  test('of two folders for one number, the first in listing order is the case', async () => {
    const { storage, repository } = setup();
    await storage.writeText('cases/VSC-20260910-0001_王小姐/case.json', '{}');
    await storage.writeText(
      'cases/VSC-20260910-0001_林先生/case.json',
      toJsonText(caseRecord({ id: 'VSC-20260910-0001' })),
    );
    expect(await storage.listDirs('cases')).toEqual([
      'VSC-20260910-0001_林先生',
      'VSC-20260910-0001_王小姐',
    ]);
    expect(await repository.findCaseFolder('VSC-20260910-0001')).toBe('VSC-20260910-0001_林先生');
    expect((await repository.loadCase('VSC-20260910-0001'))?.folder).toBe(
      'VSC-20260910-0001_林先生',
    );
  });

  test.each([
    [[], 'VSC-20260919-0001'],
    [['VSC-20260910-0001_王小姐', 'VSC-20260910-0007'], 'VSC-20260919-0008'],
    [['notes', 'ABC-12345'], 'VSC-20260919-0001'],
    [['X-0042_test', 'VSC-20260910-0003'], 'VSC-20260919-0043'],
    [['VSC-20260910-0009_林_2'], 'VSC-20260919-0010'],
    [['VSC-20260910-9999'], 'VSC-20260919-10000'],
    [['VSC-20260910-9999', 'VSC-20260918-10000_王'], 'VSC-20260919-10001'],
  ])('with the folders %j the next number on 19 September is %s', async (folders, expected) => {
    const { storage, repository } = setup();
    for (const folder of folders) await storage.mkdir(`cases/${folder}`);
    expect(await repository.nextCaseId('VSC', new Date(2026, 8, 19, 23, 30))).toBe(expected);
  });

  test("the number's date is the local one: at 07:00 in Taipei, still the 18th in UTC", async () => {
    const { repository } = setup();
    const morning = new Date('2026-09-19T07:00:00+08:00');
    expect(await repository.nextCaseId('VSC', morning)).toBe('VSC-20260919-0001');
  });

  test('a new case is filed under its number and the cleaned customer name', async () => {
    const { storage, repository } = setup();
    const entry = await repository.saveCase(caseRecord(), '王 小姐/台北', null, at(2));
    expect(entry).toEqual({
      folder: 'VSC-20260910-0001_王小姐台北',
      record: caseRecord({ updatedAt: at(2) }),
    });
    expect(await storage.readText('cases/VSC-20260910-0001_王小姐台北/case.json')).toBe(
      toJsonText(entry.record),
    );
  });

  test('a number already in use is refused for a new case and the stored case stays', async () => {
    const { storage, repository } = setup();
    await repository.saveCase(caseRecord(), '王小姐', null, at(2));
    const path = 'cases/VSC-20260910-0001_王小姐/case.json';
    const before = await storage.readText(path);
    await expect(
      repository.saveCase(caseRecord({ title: '別的案子' }), '陳先生', null, at(3)),
    ).rejects.toMatchObject({ code: 'conflict', message: '案號 VSC-20260910-0001 已存在' });
    expect(await storage.readText(path)).toBe(before);
    expect(await storage.listDirs('cases')).toEqual(['VSC-20260910-0001_王小姐']);
  });

  test('a saved case keeps its folder whatever name is passed later', async () => {
    const { storage, repository } = setup();
    await repository.saveCase(caseRecord(), '王小姐', null, at(2));
    const entry = await repository.saveCase(caseRecord({ title: '改' }), '陳先生', at(2), at(3));
    expect(entry.folder).toBe('VSC-20260910-0001_王小姐');
    expect(await storage.listDirs('cases')).toEqual(['VSC-20260910-0001_王小姐']);
  });

  test('a folder of the number without case.json is used rather than a second folder made', async () => {
    const { storage, repository } = setup();
    await storage.writeBytes('cases/VSC-20260910-0001_王/photos/a.jpg', new Uint8Array(1));
    const entry = await repository.saveCase(caseRecord(), '陳先生', null, at(2));
    expect(entry.folder).toBe('VSC-20260910-0001_王');
    expect(await repository.loadCase('VSC-20260910-0001')).toEqual(entry);
  });

  test('deleting a case removes its folder with photos and attachments; an unknown number is no error', async () => {
    const { storage, repository } = setup();
    const { folder } = await repository.saveCase(caseRecord(), '王小姐', null, at(2));
    await repository.saveCase(caseRecord({ id: 'VSC-20260910-00011' }), '', null, at(2));
    await repository.writeCaseFile(folder, 'photos', 'a.jpg', new Uint8Array(3));
    await repository.deleteCase('VSC-20260910-0001');
    expect(await storage.exists(`cases/${folder}`)).toBe(false);
    expect(await storage.listDirs('cases')).toEqual(['VSC-20260910-00011']);
    await expect(repository.deleteCase('VSC-20260910-0099')).resolves.toBeUndefined();
  });
});

describe('caseFolderName', () => {
  const id = 'VSC-20260919-0001';
  test.each([
    ['王小姐', `${id}_王小姐`],
    ['王 小姐/台北', `${id}_王小姐台北`],
    ['\u3000王\t小姐\n', `${id}_王小姐`],
    ['王\u0085小姐\u2028', `${id}_王小姐`],
    ['a\\b:c*d?e"f<g>h|i', `${id}_abcdefghi`],
    ['王\u0000小\u001b姐\u202e', `${id}_王小姐`],
    ['   ', id],
    ['', id],
    ['/:*', id],
    [
      '一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子丑',
      `${id}_一二三四五六七八九十甲乙丙丁戊己庚辛壬癸`,
    ],
    ['𠀀'.repeat(21), `${id}_${'𠀀'.repeat(20)}`],
    // Cut after cleaning: the spaces do not count toward the twenty.
    [
      '王 小 姐 一 二 三 四 五 六 七 八 九 十 甲 乙 丙 丁 戊 己 庚 辛',
      `${id}_王小姐一二三四五六七八九十甲乙丙丁戊己庚`,
    ],
  ])('%j gives %s', (name, folder) => {
    expect(caseFolderName(id, name)).toBe(folder);
  });
});

describe('case files', () => {
  const withCaseFolder = async <S extends MemoryStorage>(storage: S) => {
    await storage.mkdir('cases/VSC-1');
    return { ...setup(storage), storage };
  };

  test('are written only into a case folder that is there, never making one', async () => {
    const { storage, repository } = setup();
    await storage.writeText('settings.json', '{}');
    await expect(
      repository.writeCaseFile('VSC-1', 'photos', 'a.jpg', Uint8Array.from([1])),
    ).rejects.toMatchObject({
      code: 'io',
      message: expect.stringMatching(/^找不到案件資料夾 VSC-1/),
    });
    expect(await storage.exists('cases')).toBe(false);
  });

  test.each([
    [
      'photos',
      ['a:b.jpg', 'a:b.jpg', 'a_b.jpg'],
      ['photos/a_b.jpg', 'photos/a_b_2.jpg', 'photos/a_b_3.jpg'],
    ],
    ['attachments', ['scan', 'scan'], ['attachments/scan', 'attachments/scan_2']],
    [
      'attachments',
      ['a<>b c.tar.gz', 'a_b c.tar.gz'],
      ['attachments/a_b c.tar.gz', 'attachments/a_b c.tar_2.gz'],
    ],
    ['photos', ['.jpg', '.jpg'], ['photos/.jpg', 'photos/.jpg_2']],
  ] as const)(
    'are stored in %s under clean names that never overwrite: %j',
    async (subfolder, names, paths) => {
      for (const storage of [new MemoryStorage(), new HostListingStorage()]) {
        const { repository } = await withCaseFolder(storage);
        const stored = [];
        for (const [i, name] of names.entries()) {
          stored.push(
            await repository.writeCaseFile('VSC-1', subfolder, name, Uint8Array.from([i])),
          );
        }
        expect(stored).toEqual(paths);
        expect(stored.filter((path) => !isCaseFilePath(path))).toEqual([]);
        for (const [i, path] of paths.entries()) {
          expect(await repository.readCaseFile('VSC-1', path)).toEqual(Uint8Array.from([i]));
        }
      }
    },
  );

  const utf8Bytes = (name: string) => new TextEncoder().encode(name).length;
  const longest = 200;

  // Stored twice, to see the name and its "_2" form.
  test.each([
    [
      'a long ASCII name',
      `${'a'.repeat(300)}.jpg`,
      `${'a'.repeat(196)}.jpg`,
      `${'a'.repeat(194)}_2.jpg`,
    ],
    [
      '82 Chinese characters',
      `${'合'.repeat(82)}.pdf`,
      `${'合'.repeat(65)}.pdf`,
      `${'合'.repeat(64)}_2.pdf`,
    ],
    [
      'a cut that falls inside an emoji',
      `a${'😀'.repeat(60)}.png`,
      `a${'😀'.repeat(48)}.png`,
      `a${'😀'.repeat(48)}_2.png`,
    ],
    [
      'a cut inside a four-byte character',
      `xy${'𠀀'.repeat(60)}`,
      `xy${'𠀀'.repeat(49)}`,
      `xy${'𠀀'.repeat(49)}_2`,
    ],
    [
      'exactly the longest name, cut only for its "_2"',
      `${'b'.repeat(196)}.txt`,
      `${'b'.repeat(196)}.txt`,
      `${'b'.repeat(194)}_2.txt`,
    ],
    ['a short name', 'scan.pdf', 'scan.pdf', 'scan_2.pdf'],
    [
      'an extension too long to be one',
      `x.${'y'.repeat(300)}`,
      `x.${'y'.repeat(198)}`,
      `x_2.${'y'.repeat(196)}`,
    ],
    [
      'reserved characters replaced before the cut',
      `${'案'.repeat(70)}:*?.pdf`,
      `${'案'.repeat(65)}.pdf`,
      `${'案'.repeat(64)}_2.pdf`,
    ],
  ])('keep within 200 bytes: %s', async (_label, wanted, first, second) => {
    const { repository } = await withCaseFolder(new HostListingStorage());
    const stored = [
      await repository.writeCaseFile('VSC-1', 'attachments', wanted, Uint8Array.from([1])),
      await repository.writeCaseFile('VSC-1', 'attachments', wanted, Uint8Array.from([2])),
    ];
    expect(stored).toEqual([`attachments/${first}`, `attachments/${second}`]);
    for (const path of stored) {
      expect(utf8Bytes(path.slice('attachments/'.length))).toBeLessThanOrEqual(longest);
    }
    expect(await repository.readCaseFile('VSC-1', stored[1] ?? '')).toEqual(Uint8Array.from([2]));
  });

  test.each([
    ['photos/W01_front_IMG_0012.jpg', true],
    ['attachments/報價單 (2).pdf', true],
    ['attachments/.jpg', true],
    ['photos/...', true],
    ['attachments/', false],
    ['attachments/.', false],
    ['attachments/..', false],
    ['attachments/../case.json', false],
    ['attachments/a/b.pdf', false],
    ['attachments/..\\..\\settings.json', false],
    ['attachments/a.pdf\0.desktop', false],
    ['attachments//a.pdf', false],
    ['case.json', false],
    ['photosa.jpg', false],
    ['attachments1', false],
    ['notes/a.pdf', false],
    ['Photos/a.jpg', false],
    ['/photos/a.jpg', false],
    ['./photos/a.jpg', false],
    ['/etc/passwd', false],
    ['', false],
  ])('a stored path %j is one the repository makes: %s', (path, made) => {
    expect(isCaseFilePath(path)).toBe(made);
  });

  test('are read and removed by their path inside the case folder', async () => {
    const { storage, repository } = setup();
    await storage.mkdir('cases/VSC-1_王');
    const path = await repository.writeCaseFile(
      'VSC-1_王',
      'attachments',
      '合約.pdf',
      Uint8Array.from([1, 2]),
    );
    expect(repository.casePath('VSC-1_王', path)).toBe('cases/VSC-1_王/attachments/合約.pdf');
    expect(await storage.readBytes('cases/VSC-1_王/attachments/合約.pdf')).toEqual(
      Uint8Array.from([1, 2]),
    );
    await repository.removeCaseFile('VSC-1_王', path);
    expect(await repository.readCaseFile('VSC-1_王', path)).toBeNull();
  });

  // A crafted entry in case.json: removing it from the list leaves the files it names alone.
  test.each(['case.json', 'photos', 'attachments/../case.json', 'notes/a.pdf'])(
    'a stored path %j is neither read nor removed',
    async (stored) => {
      const { storage, repository } = setup();
      await storage.writeText('cases/VSC-1_王/case.json', '{}');
      await storage.writeBytes('cases/VSC-1_王/photos/a.jpg', Uint8Array.from([1]));
      await storage.writeBytes('cases/VSC-1_王/notes/a.pdf', Uint8Array.from([2]));
      expect(await repository.readCaseFile('VSC-1_王', stored)).toBeNull();
      await repository.removeCaseFile('VSC-1_王', stored);
      expect(await storage.readText('cases/VSC-1_王/case.json')).toBe('{}');
      expect(await storage.readBytes('cases/VSC-1_王/photos/a.jpg')).toEqual(Uint8Array.from([1]));
      expect(await storage.readBytes('cases/VSC-1_王/notes/a.pdf')).toEqual(Uint8Array.from([2]));
    },
  );
});
