// The old browser edition's export brought into a real folder through the real program: every
// file of the table is imported by the page's own code over the host's file commands, and what
// it left is read back from the disk. Then the whole path by hand: the empty case list, the
// settings page, the file chooser, the preview, and the case in the list.
import assert from 'node:assert/strict';
import { readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  caseRecord,
  chooseFolder,
  click,
  readJson,
  recordNotices,
  snapshot,
  timeout,
  waitForNotice,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { coreBundle } from './core-bundle.mjs';
import { startHost } from './harness.mjs';

const created = '2024-03-01T02:00:00.000Z';
const changed = '2024-03-02T02:00:00.000Z';

// A record as the old edition stored it, with `fields` laid over it and `person` over its
// customer.
const legacy = (id, fields = {}, person = {}) => ({
  id,
  status: 'measured',
  createdAt: created,
  updatedAt: changed,
  factoryOrderStatus: 'ordered',
  factoryName: '大同窗簾',
  measurementDate: '2024-03-05',
  installationTime: '下午',
  estimate: {
    customer: { name: '王小姐', phone: '0912-345-678', area: '台北市大安區', ...person },
    rooms: [
      {
        name: '客廳',
        windows: [
          {
            id: 'w1',
            code: 'W02',
            widthCm: 180,
            heightCm: 220,
            quantity: 2,
            requirement: { install: 'inside', operation: 'cord' },
          },
          { id: 'w2', widthCm: '95.5', heightCm: 150 },
        ],
      },
    ],
  },
  ...fields,
});

const hostileWindows = {
  rooms: [
    null,
    { name: 7, windows: 'W01' },
    {
      name: '主臥',
      windows: [
        42,
        {
          id: '../../w',
          code: 'W\u0000',
          widthCm: '-3',
          heightCm: 'NaN',
          quantity: 1.5,
          isFloorToCeiling: 'true',
          hasCurtainBox: 'yes',
          boxWidthCm: 1e308,
        },
        { widthCm: null, heightCm: '120', quantity: 0, windowType: 'portal' },
      ],
    },
  ],
};

const utf16 = (text) => Buffer.from(`\uFEFF${text}`, 'utf16le').toString('utf8');

// Each file with what the import must say and what must be on the disk afterwards. `existing`
// cases and customers are in the folder before the import.
const table = [
  {
    name: 'the Part of a shop: matched customer, kept stamps and progress, numbers once',
    file: JSON.stringify({
      records: [
        legacy('OLD-1'),
        legacy('OLD-2', { status: 'installed' }, { name: '李先生', phone: '' }),
        legacy('OLD-1', { status: 'closed' }),
        legacy('VSC-20260910-0001'),
        legacy('', {}, { name: '無案號' }),
      ],
    }),
    existing: true,
    result: {
      customersCreated: 1,
      customersMatched: 1,
      casesCreated: 2,
      skipped: [
        ['(無案號)', '缺少案號或客戶姓名'],
        ['OLD-1', '案號已存在，未覆蓋'],
        ['VSC-20260910-0001', '案號已存在，未覆蓋'],
      ],
    },
    check(disk) {
      const old = disk.caseOf('OLD-1');
      assert.equal(old.folder, 'OLD-1_王小姐');
      assert.equal(old.record.customerId, 'c-wang', 'matched to the stored 王小姐');
      assert.equal(old.record.status, 'measured', 'the first of the two OLD-1 is kept');
      assert.equal(old.record.createdAt, created);
      assert.equal(old.record.updatedAt, changed);
      assert.equal(old.record.factoryOrderStatus, 'ordered');
      assert.equal(old.record.factoryName, '大同窗簾');
      assert.equal(old.record.measurementDate, '2024-03-05');
      assert.equal(old.record.installationTime, '下午');
      assert.deepEqual(
        old.record.windows.map((w) => [w.code, w.widthCm, w.heightCm, w.quantity, w.room]),
        [
          ['W02', 180, 220, 2, '客廳'],
          ['W03', 95.5, 150, 1, '客廳'],
        ],
      );
      assert.equal(disk.caseOf('OLD-2').record.status, 'installed');
      const names = disk.customers.map((c) => c.name);
      assert.deepEqual(names, ['王小姐', '李先生']);
      assert.equal(disk.customers[1].createdAt, created);
    },
  },
  ...['cases', 'caseRecords'].map((field) => ({
    name: `records under ${field}`,
    file: JSON.stringify({ [field]: [legacy('A-1')] }),
    result: { customersCreated: 1, customersMatched: 0, casesCreated: 1, skipped: [] },
    check: (disk) => assert.equal(disk.caseOf('A-1').record.status, 'measured'),
  })),
  {
    name: 'numbers that could not name their folder are skipped; a numeric one is kept as text',
    file: JSON.stringify([
      legacy('../../outside'),
      legacy('a/b'),
      legacy('a\\b'),
      legacy('..'),
      legacy('N\u0000UL'),
      legacy('line\nbreak'),
      legacy('x'.repeat(300)),
      legacy('two_parts'),
      legacy(20240315),
    ]),
    result: {
      customersCreated: 1,
      customersMatched: 0,
      casesCreated: 1,
      skipped: [
        '../../outside',
        'a/b',
        'a\\b',
        '..',
        'N\u0000UL',
        'line\nbreak',
        'x'.repeat(64),
        'two_parts',
      ].map((id) => [id, '案號含有資料夾名稱不能用的字元，或太長']),
    },
    check: (disk) => assert.equal(disk.caseOf('20240315').folder, '20240315_王小姐'),
  },
  {
    name: 'wrong types everywhere still make a usable case',
    file: JSON.stringify([
      legacy(
        'T-1',
        {
          status: 'archived',
          createdAt: 'yesterday',
          updatedAt: 17,
          factoryOrderStatus: 3,
          estimate: { customer: { name: '  陳/先生\u0000 ', phone: 912 }, ...hostileWindows },
        },
        {},
      ),
      'not a record',
      null,
      legacy('T-2', { estimate: { customer: { name: '周小姐' }, rooms: null } }),
    ]),
    result: {
      customersCreated: 2,
      customersMatched: 0,
      casesCreated: 2,
      skipped: [
        ['(無案號)', '缺少案號或客戶姓名'],
        ['(無案號)', '缺少案號或客戶姓名'],
      ],
    },
    check(disk) {
      const odd = disk.caseOf('T-1');
      assert.equal(odd.folder, 'T-1_陳先生', 'separators and NUL are not part of the folder');
      assert.equal(odd.record.status, 'new', 'an unknown status starts again at new');
      assert.equal(odd.record.factoryOrderStatus, 'not-ordered');
      assert.ok(!Number.isNaN(Date.parse(odd.record.createdAt)));
      assert.deepEqual(
        odd.record.windows.map((w) => [
          w.code,
          w.room,
          w.widthCm,
          w.heightCm,
          w.quantity,
          w.windowType,
          w.isFloorToCeiling,
          w.hasCurtainBox,
          w.boxWidthCm,
        ]),
        [
          ['W01', '主臥', 0, 0, 1, 'standard', true, false, 0],
          ['W02', '主臥', 0, 120, 1, 'standard', false, false, 0],
        ],
      );
      assert.ok(odd.record.windows.every((w) => !w.id.includes('/')));
      assert.deepEqual(disk.caseOf('T-2').record.windows, []);
      assert.equal(disk.customers.find((c) => c.name.startsWith('陳')).phone, '');
    },
  },
  ...[
    ['a file that is not JSON', '{"records": [', '檔案不是合法的 JSON'],
    ['an empty file', '', '檔案不是合法的 JSON'],
    ['a file saved as UTF-16', utf16(JSON.stringify([legacy('U-1')])), '檔案是 UTF-16 編碼'],
    [
      'JSON without a list of cases',
      JSON.stringify({ records: 'OLD-1' }),
      '找不到案件陣列；請用 README 裡的 Console 指令重新匯出',
    ],
  ].map(([name, file, failure]) => ({ name, file, failure })),
];

// The folder as the import left it: every file by its path, the cases by number.
async function readDisk(folder) {
  const files = (await readdir(folder, { recursive: true, withFileTypes: true }))
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(folder, path.join(entry.parentPath, entry.name)))
    .sort();
  const cases = new Map();
  for (const file of files.filter((f) => f.startsWith('cases/'))) {
    const record = await readJson(path.join(folder, file));
    cases.set(String(record.id), { folder: file.split('/')[1], record });
  }
  return {
    files,
    customers: (await readJson(path.join(folder, 'customers.json'))).customers,
    caseOf(id) {
      const found = cases.get(id);
      assert.ok(found, `no case ${id} on the disk`);
      return found;
    },
  };
}

describe('old-edition files through the real host', () => {
  let host;
  before(async () => {
    const code = await coreBundle();
    host = await startHost();
    await host.browser.execute(code);
  });
  after(async () => {
    await host?.stop();
  });

  for (const [index, row] of table.entries()) {
    test(row.name, async () => {
      const folder = path.join(host.home, `shop-${index}`);
      await writeSetUpFolder(
        folder,
        row.existing ? { cases: [caseRecord({ createdAt: created })] } : { customers: [] },
      );
      await host.pick(folder);
      const before = await snapshot(folder);
      const homeBefore = await readdir(host.home);

      const outcome = await host.browser.executeAsync(
        (root, fileText, done) => {
          const { CaseRepository, NativeStorage, applyLegacyImport, planLegacyImport } =
            window.vcmCore;
          const repo = new CaseRepository(new NativeStorage(root));
          (async () => {
            const plan = planLegacyImport(window.vcmCore.readLegacyFile(fileText));
            const result = await applyLegacyImport(repo, plan);
            // Every case written reads back through the repository.
            const { cases, unreadable } = await repo.scanCases();
            done({ result, listed: cases.length, unreadable: unreadable.length });
          })().catch((e) => done({ failure: String(e.message) }));
        },
        folder,
        row.file,
      );

      assert.deepEqual(await readdir(host.home), homeBefore, 'nothing written beside the folder');
      if (row.failure) {
        assert.ok(outcome.failure?.startsWith(row.failure), outcome.failure);
        assert.deepEqual(await snapshot(folder), before, 'a refused file writes nothing');
        return;
      }
      assert.equal(outcome.failure, undefined, outcome.failure);
      const { result } = outcome;
      assert.deepEqual(
        {
          customersCreated: result.customersCreated,
          customersMatched: result.customersMatched,
          casesCreated: result.casesCreated,
          skipped: result.casesSkipped.map((s) => [s.id, s.reason]),
        },
        row.result,
      );
      const disk = await readDisk(folder);
      for (const file of disk.files) {
        assert.match(file, /^(settings|customers|order-library)\.json$|^cases\/[^/]+\/case\.json$/);
      }
      assert.equal(outcome.unreadable, 0);
      assert.equal(outcome.listed, disk.files.filter((f) => f.startsWith('cases/')).length);
      row.check(disk);
    });
  }
});

test('from the empty case list to an imported case, by hand in the real program', async () => {
  const host = await startHost();
  try {
    const { browser } = host;
    const folder = path.join(host.home, '案件資料');
    await writeSetUpFolder(folder, { customers: [] });
    await chooseFolder(host, folder);
    await recordNotices(browser);
    await click(browser, 'button=到設定頁匯入舊版資料');

    const exported = path.join(host.home, '舊版案件.json');
    await writeFile(
      exported,
      JSON.stringify([legacy('OLD-9', {}, { projectName: '王公館客廳' }), legacy('a/b')]),
    );
    await (await browser.$('input[type="file"][accept*=".json"]')).addValue(exported);
    const dialog = await browser.$('//*[@role="dialog"][.//h2[normalize-space()="匯入舊版案件"]]');
    await dialog.waitForDisplayed({ timeout });
    assert.match(
      await dialog.getText(),
      /將新增 1 件案件、新增客戶 1 位、對到既有客戶 0 位。[\s\S]*a\/b：案號含有資料夾名稱不能用的字元，或太長/,
    );
    await click(browser, '//*[@role="dialog"]//button[normalize-space()="匯入"]');
    await waitForNotice(browser, {
      kind: 'info',
      text: '匯入完成：新增客戶 1、新增案件 1、略過 1',
    });

    await click(browser, '//nav[@aria-label="主選單"]//button[normalize-space()="案件 (1)"]');
    await (await browser.$('td=OLD-9')).waitForDisplayed({ timeout });
    assert.match(await (await browser.$('.case-list__title')).getText(), /^王公館客廳/);
    const saved = await readJson(path.join(folder, 'cases', 'OLD-9_王小姐', 'case.json'));
    assert.equal(saved.title, '王公館客廳');
    assert.equal(saved.updatedAt, changed);
  } finally {
    await host.stop();
  }
});
