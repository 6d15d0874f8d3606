import { readFileSync } from 'node:fs';
import { describe, expect, test } from 'vitest';
import {
  applyLegacyImport,
  importLegacyCases,
  isUsableCaseNumber,
  legacyExportCommand,
  missingNumberOrName,
  numberExists,
  planLegacyImport,
  previewLegacyImport,
  readLegacyFile,
  unusableNumber,
} from './legacy-import';
import { CaseRepository } from './repository';
import { StorageError } from './storage/folder-storage';
import { MemoryStorage } from './storage/memory-storage';

const stamp = (day: number) => `2024-03-${String(day).padStart(2, '0')}T02:00:00.000Z`;

// A record as the old edition stored it, with `fields` laid over.
const legacy = (
  id: unknown,
  fields: Record<string, unknown> = {},
  customer: Record<string, unknown> = {},
) => ({
  id,
  status: 'measured',
  createdAt: stamp(1),
  updatedAt: stamp(2),
  estimate: {
    customer: {
      name: '王小姐',
      phone: '0912-345-678',
      area: '台北市大安區',
      projectName: '王公館',
      ...customer,
    },
    rooms: [
      {
        name: '客廳',
        windows: [
          {
            id: 'w1',
            code: 'W01',
            widthCm: 180,
            heightCm: 220,
            quantity: 2,
            requirement: { install: 'inside', operation: 'cord' },
          },
          { id: 'w3', code: 'W03', widthCm: '95.5', heightCm: 150 },
          { id: 'w4', widthCm: 60, heightCm: 90 },
        ],
      },
    ],
  },
  ...fields,
});

async function folder() {
  const storage = new MemoryStorage();
  const repo = new CaseRepository(storage, () => stamp(20));
  await repo.initialize('沃莎設計', stamp(10));
  return { storage, repo };
}

describe('reading the exported file', () => {
  test.each([
    ['an array', JSON.stringify([legacy('A1')]), 1],
    ['records', JSON.stringify({ records: [legacy('A1'), legacy('A2')] }), 2],
    ['cases', JSON.stringify({ cases: [] }), 0],
    ['caseRecords', JSON.stringify({ records: 'no', caseRecords: [legacy('A1')] }), 1],
    ['with a byte-order mark', `\uFEFF${JSON.stringify([legacy('A1')])}`, 1],
  ])('takes the records from %s', (_label, fileText, count) => {
    expect(readLegacyFile(fileText)).toHaveLength(count);
  });

  test.each([
    ['not JSON', '{"records": [', '檔案不是合法的 JSON'],
    ['empty', '', '檔案不是合法的 JSON'],
    [
      'UTF-16',
      '\uFFFD\uFFFD[\u0000]\u0000',
      '檔案是 UTF-16 編碼，請在文字編輯器另存為 UTF-8 後再選擇',
    ],
    [
      'an object without an array',
      '{"data": {}}',
      '找不到案件陣列；請用 README 裡的 Console 指令重新匯出',
    ],
    ['a bare string', '"[]"', '找不到案件陣列；請用 README 裡的 Console 指令重新匯出'],
  ])('refuses %s', (_label, fileText, message) => {
    expect(() => readLegacyFile(fileText)).toThrow(new StorageError(message, 'io'));
  });

  test('the export command tries the tenant key, then the plain one, then an empty list', () => {
    expect(legacyExportCommand).toBe(
      'copy(localStorage.getItem("vossara-curtain-case-records-v1:tenant:vossara-design") ?? localStorage.getItem("vossara-curtain-case-records-v1") ?? "[]")',
    );
  });

  // The failure text for a file without cases sends the user to the README's copy of it.
  test('the README gives the same command', () => {
    expect(readFileSync(`${process.cwd()}/README.md`, 'utf8')).toContain(
      `\n${legacyExportCommand}\n`,
    );
  });
});

describe('converting records', () => {
  test('a case keeps its number, stamps, customer and windows, codes filled after the highest', () => {
    const plan = planLegacyImport([
      legacy('VSC-20240301-0001', { factoryName: '大同工廠', installationTime: '14:00' }),
    ]);
    const [{ record }] = plan.cases as [(typeof plan.cases)[number]];
    expect(record).toMatchObject({
      id: 'VSC-20240301-0001',
      title: '王公館',
      address: '台北市大安區',
      status: 'measured',
      factoryName: '大同工廠',
      installationTime: '14:00',
      createdAt: stamp(1),
      updatedAt: stamp(2),
    });
    expect(
      record.windows.map((w) => [w.code, w.room, w.widthCm, w.quantity, w.installMethod]),
    ).toEqual([
      ['W01', '客廳', 180, 2, 'inside'],
      ['W03', '客廳', 95.5, 1, 'unknown'],
      ['W04', '客廳', 60, 1, 'unknown'],
    ]);
    expect(record.windowOrderItems.length).toBeGreaterThan(0);
    expect(plan.customers.map((c) => c.customer.name)).toEqual(['王小姐']);
  });

  test('customers are one per name and phone, spaces around them aside', () => {
    const plan = planLegacyImport([
      legacy('A1', {}, { phone: '0912-345-678' }),
      legacy('A2', {}, { phone: ' 0912-345-678 ' }),
      legacy('A3', {}, { phone: '02-2345-6789' }),
    ]);
    expect(plan.customers).toHaveLength(2);
    expect(plan.cases[1]?.record.customerId).toBe(plan.cases[0]?.record.customerId);
  });

  // Whatever other code left in the browser's storage: never a crash, a default or a skip.
  test.each([
    ['a record that is a number', 7, missingNumberOrName, '(無案號)'],
    ['no estimate', { id: 'B1' }, missingNumberOrName, 'B1'],
    ['a blank name', legacy('B2', {}, { name: '  ' }), missingNumberOrName, 'B2'],
    ['a name that is a number', legacy('B3', {}, { name: 42 }), missingNumberOrName, 'B3'],
    ['a number with a slash', legacy('VSC/../../etc'), unusableNumber, 'VSC/../../etc'],
    ['a number with a backslash', legacy('VSC\\0001'), unusableNumber, 'VSC\\0001'],
    ['a number with NUL', legacy('VSC\u00000001'), unusableNumber, 'VSC\u00000001'],
    ['a number with a new line', legacy('VSC\n0001'), unusableNumber, 'VSC\n0001'],
    ['a hidden number', legacy('.hidden'), unusableNumber, '.hidden'],
    ['a number with "_"', legacy('A_1'), unusableNumber, 'A_1'],
    ['a number of 300 characters', legacy('9'.repeat(300)), unusableNumber, '9'.repeat(64)],
  ])('%s is skipped with its reason', (_label, record, reason, listedAs) => {
    const plan = planLegacyImport([record]);
    expect(plan.cases).toEqual([]);
    expect(plan.skipped).toEqual([{ id: listedAs, reason }]);
  });

  test.each([
    ['rooms that are text', { rooms: 'none' }, []],
    [
      'a null room',
      {
        rooms: [
          null,
          { name: '主臥', windows: [3, { widthCm: -5, heightCm: 'NaN', quantity: 1.5 }] },
        ],
      },
      [[0, 0, 1]],
    ],
    [
      'sizes as text and booleans as text',
      {
        rooms: [
          { windows: [{ widthCm: '120', heightCm: '', quantity: '0', hasCurtainBox: 'true' }] },
        ],
      },
      [[120, 0, 1]],
    ],
    [
      'a huge size',
      { rooms: [{ windows: [{ widthCm: 1e308, heightCm: 'Infinity', quantity: 3 }] }] },
      [[0, 0, 3]],
    ],
  ])('%s take the defaults', (_label, estimateFields, windows) => {
    const record = legacy('C1');
    const plan = planLegacyImport([
      { ...record, estimate: { ...record.estimate, ...estimateFields } },
    ]);
    expect(plan.cases[0]?.record.windows.map((w) => [w.widthCm, w.heightCm, w.quantity])).toEqual(
      windows,
    );
  });

  test('a numeric case number, odd stamps and unknown values still make a usable case', () => {
    const plan = planLegacyImport(
      [
        legacy(20240301, {
          createdAt: 'yesterday',
          updatedAt: 5,
          factoryOrderStatus: 'lost',
          status: '已報價',
          installationTime: 1400,
        }),
      ],
      () => stamp(20),
    );
    expect(plan.cases[0]?.record).toMatchObject({
      id: '20240301',
      createdAt: stamp(20),
      updatedAt: stamp(20),
      factoryOrderStatus: 'not-ordered',
      // A status the screens do not know would leave the case off the board.
      status: 'new',
      installationTime: '',
    });
  });
});

describe('importing into the folder', () => {
  test('matches stored customers, skips numbers already there or twice, keeps old dates', async () => {
    const { repo } = await folder();
    const stored = await repo.upsertCustomer({
      ...(await repo.loadCustomers()).customers[0],
      id: 'c-wang',
      name: '王小姐',
      phone: '0912-345-678',
      lineName: '',
      email: '',
      address: '',
      source: '',
      note: '',
      createdAt: stamp(9),
      updatedAt: stamp(9),
    });
    const fileText = JSON.stringify([
      legacy('A1'),
      legacy('A1'),
      legacy('A2', {}, { name: '李先生', phone: '' }),
      { id: 'B' },
    ]);
    const plan = planLegacyImport(readLegacyFile(fileText));
    expect(await previewLegacyImport(repo, plan)).toEqual({
      customersNew: 1,
      customersMatched: 1,
      casesToCreate: 2,
      skipped: [
        { id: 'B', reason: missingNumberOrName },
        { id: 'A1', reason: numberExists },
      ],
    });
    const result = await applyLegacyImport(repo, plan);
    expect(result).toEqual({
      customersCreated: 1,
      customersMatched: 1,
      casesCreated: 2,
      casesSkipped: [
        { id: 'B', reason: missingNumberOrName },
        { id: 'A1', reason: numberExists },
      ],
    });
    const a1 = await repo.loadCase('A1');
    expect(a1?.record.customerId).toBe(stored.id);
    expect(a1?.record.updatedAt).toBe(stamp(2));
    expect((await repo.loadCustomers()).customers.map((c) => c.name)).toEqual(['王小姐', '李先生']);

    // Again: everything is there already.
    expect(await importLegacyCases(repo, fileText)).toMatchObject({
      customersCreated: 0,
      casesCreated: 0,
    });
  });

  test('a failure part way keeps what was written, and a second import finishes the rest', async () => {
    const { storage, repo } = await folder();
    const fileText = JSON.stringify([legacy('A1'), legacy('A2'), legacy('A3')]);
    const write = storage.writeText.bind(storage);
    storage.writeText = (path, data, options) =>
      path.includes('A2')
        ? Promise.reject(new StorageError('磁碟已滿', 'io'))
        : write(path, data, options);
    await expect(importLegacyCases(repo, fileText)).rejects.toThrow('磁碟已滿');
    storage.writeText = write;
    expect(await importLegacyCases(repo, fileText)).toEqual({
      customersCreated: 0,
      customersMatched: 1,
      casesCreated: 2,
      casesSkipped: [{ id: 'A1', reason: numberExists }],
    });
    expect((await repo.listCases()).map((c) => c.record.id).sort()).toEqual(['A1', 'A2', 'A3']);
  });

  // Thousands of mutated exports: no exception escapes but the file's own refusals, and every
  // case written reads back through the repository.
  test('survives mutated exports', async () => {
    let seed = 7;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    const oddities = [
      null,
      0,
      -1,
      1.5,
      '',
      'x'.repeat(500),
      [],
      {},
      true,
      'true',
      '../x',
      '\u0000',
      Number.MAX_VALUE,
    ];
    const mutate = (value: unknown, depth: number): unknown => {
      if (random() < 0.08) return oddities[Math.floor(random() * oddities.length)];
      if (Array.isArray(value))
        return value.filter(() => random() > 0.1).map((v) => mutate(v, depth + 1));
      if (value && typeof value === 'object') {
        return Object.fromEntries(
          Object.entries(value)
            .filter(() => random() > 0.1)
            .map(([k, v]) => [k, mutate(v, depth + 1)]),
        );
      }
      return value;
    };
    const { storage, repo } = await folder();
    // Every write, text or bytes, ends in the bytes a memory folder holds.
    const written: string[] = [];
    const writeBytes = storage.writeBytes.bind(storage);
    storage.writeBytes = (path, bytes) => {
      written.push(path);
      return writeBytes(path, bytes);
    };
    for (let round = 0; round < 300; round++) {
      const records = Array.from({ length: 10 }, (_, i) => mutate(legacy(`F${round}-${i}`), 0));
      const result = await importLegacyCases(repo, JSON.stringify(records));
      expect(result.casesCreated + result.casesSkipped.length).toBe(records.length);
    }
    expect(
      written.filter(
        (path) => !/^(cases\/[^/\p{Cc}\p{Cf}]+\/case\.json|customers\.json)$/u.test(path),
      ),
    ).toEqual([]);
    const folders = await storage.listDirs('cases');
    const { cases, unreadable } = await repo.scanCases();
    expect(unreadable).toEqual([]);
    expect(cases).toHaveLength(folders.length);
    expect(folders.every((name) => isUsableCaseNumber(name.split('_')[0] ?? ''))).toBe(true);
  });
});
