// A quote made in the real program lands in case.json with its totals, and the case's quoted
// amount follows it: the quote's total once saved, nothing once it is voided.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import {
  caseId,
  caseRecord,
  click,
  customer,
  readJson,
  recordNotices,
  timeout,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { startHost } from './harness.mjs';

// The shipped catalogue's R711 row: 160 元 a 才.
const r711 = 'material-8c63c76a37f03bac3a7345d8';

const measuredWindow = (fields) => ({
  name: '一般窗',
  room: '',
  windowType: 'standard',
  curtainType: null,
  widthCm: 0,
  heightCm: 0,
  quantity: 1,
  installMethod: 'inside',
  operation: 'undecided',
  isFloorToCeiling: false,
  hasCurtainBox: false,
  boxWidthCm: 0,
  boxDepthCm: 0,
  hasInterference: false,
  needsMotorControl: false,
  note: '',
  photos: [],
  ...fields,
});

const livingRoom = measuredWindow({
  id: 'w-living',
  code: 'W1',
  name: '客廳落地窗',
  room: '客廳',
  windowType: 'floor',
  curtainType: 'roller',
  widthCm: 240,
  heightCm: 260,
});
const bedroom = measuredWindow({
  id: 'w-bed',
  code: 'W2',
  name: '主臥窗',
  room: '主臥',
  curtainType: 'double',
  widthCm: 180,
  heightCm: 150,
  quantity: 2,
});

const orderLine = (window, type, what) => ({
  id: `o-${window.id}-${type}`,
  windowId: window.id,
  type,
  label: `${window.code} ${window.name}｜${what}`,
  supplierName: '',
  supplierNote: '',
  orderNumber: '',
  ordered: false,
  orderedAt: null,
  received: false,
  receivedAt: null,
});

// A roller blind is one system line; a sewn double layer needs a track, fabric and sewing.
const storedCase = caseRecord({
  address: '大安區和平東路一段 1 號',
  status: 'measured',
  assignedTo: '小林',
  measurementStatus: 'completed',
  measurementDate: '2026-09-08',
  windows: [livingRoom, bedroom],
  windowOrderItems: [
    orderLine(livingRoom, 'system', '系統簾'),
    orderLine(bedroom, 'track', '軌道'),
    orderLine(bedroom, 'fabric', '布料'),
    orderLine(bedroom, 'sewing', '車縫'),
  ],
});

const caseFile = (folder) => path.join(folder, 'cases', `${caseId}_${customer.name}`, 'case.json');
async function fill(element, text) {
  await element.waitForDisplayed({ timeout });
  await element.setValue(text);
}

// Saves the case and waits for its own "已儲存" notice, not one left from an earlier save.
async function saveCase(browser) {
  await browser.execute(() => {
    window.__seenNotices = [];
  });
  await click(
    browser,
    '//*[contains(@class, "case-editor__actions")]//button[normalize-space()="儲存變更"]',
  );
  let seen = [];
  await browser.waitUntil(
    async () => {
      seen = await browser.execute(() => window.__seenNotices);
      return seen.some((notice) => notice.kind === 'info' && notice.text === '已儲存');
    },
    { timeout, timeoutMsg: 'the case was never saved' },
  );
  assert.deepEqual(
    seen.filter((notice) => notice.kind === 'error'),
    [],
  );
}

const line = (n) => `//ul[@aria-label="報價品項"]/li[${n}]`;
const lineInput = (n, what) => `${line(n)}//input[starts-with(@aria-label, "品項${what} ")]`;

async function pickBySearch(browser, n, typed) {
  await click(browser, `${line(n)}//button[normalize-space()="選擇窗材"]`);
  const search = await browser.$('//label[span[normalize-space()="搜尋報價窗材"]]//input');
  await fill(search, typed);
  const notice = await browser.$('.quote-picker__notice');
  await notice.waitUntil(async () => (await notice.getText()).startsWith('符合 1 筆。'), {
    timeout,
    timeoutMsg: `${typed} did not find exactly one item`,
  });
  await click(browser, '//ul[@aria-label="符合的窗材"]//button[normalize-space()="選用"]');
  await search.waitForExist({ reverse: true, timeout });
}

test('a quote saved into a case sets its quoted amount on disk, and voiding it clears the amount', async () => {
  const host = await startHost();
  try {
    const { browser, home } = host;
    const folder = path.join(home, '案件資料');
    await writeSetUpFolder(folder, { cases: [storedCase] });
    const preset = await host.invoke('automation:preset_folder_pick', { path: folder });
    assert.ok(preset.ok, preset.error);
    await click(browser, 'button=選擇資料夾…');
    await recordNotices(browser);

    await click(browser, `//td[normalize-space()="${caseId}"]`);
    await click(browser, '//button[@role="tab"][normalize-space()="報價"]');
    await click(browser, 'button=＋ 新增報價（從窗戶預填）');
    await (await browser.$(line(2))).waitForDisplayed({ timeout });
    assert.equal(await browser.$$('//ul[@aria-label="報價品項"]/li').length, 2);

    // A code typed in full width, as a Chinese keyboard gives it, finds the catalogue's R711.
    await pickBySearch(browser, 1, 'Ｒ７１１');
    await fill(await browser.$(lineInput(1, '數量')), '20');

    await click(browser, 'button=＋ 新增一行（安裝費、運費…）');
    await fill(await browser.$(lineInput(3, '名稱')), '安裝費');
    await fill(await browser.$(lineInput(3, '單價')), '1500');
    await fill(await browser.$('//input[@id=//label[normalize-space()="折扣"]/@for]'), '500');

    const total = await browser.$('.quote-totals__row--total dd');
    await total.waitUntil(async () => (await total.getText()) === 'NT$ 4,410', {
      timeout,
      timeoutMsg: 'the editor never showed a total of NT$ 4,410',
    });
    await click(browser, 'button=儲存報價');
    await (await browser.$('[role="dialog"]')).waitForExist({ reverse: true, timeout });
    await saveCase(browser);

    const saved = await readJson(caseFile(folder));
    assert.equal(saved.quotes.length, 1);
    const [quote] = saved.quotes;
    assert.equal(quote.number, `${caseId}-Q1`);
    assert.equal(quote.status, 'draft');
    assert.deepEqual(
      quote.items.map(
        ({ windowId, name, unit, quantity, unitPrice, lineTotal, libraryItemId }) => ({
          windowId,
          name,
          unit,
          quantity,
          unitPrice,
          lineTotal,
          libraryItemId,
        }),
      ),
      [
        {
          windowId: livingRoom.id,
          name: 'APEX／捲簾／遮光系列 R711',
          unit: '才',
          quantity: 20,
          unitPrice: 160,
          lineTotal: 3200,
          libraryItemId: r711,
        },
        // Left unpriced, the second window's line counts for nothing.
        {
          windowId: bedroom.id,
          name: 'W2 主臥 主臥窗',
          unit: '窗',
          quantity: 2,
          unitPrice: 0,
          lineTotal: 0,
          libraryItemId: undefined,
        },
        {
          windowId: null,
          name: '安裝費',
          unit: '式',
          quantity: 1,
          unitPrice: 1500,
          lineTotal: 1500,
          libraryItemId: undefined,
        },
      ],
    );
    assert.equal(
      quote.items[0].spec,
      '落地窗／捲簾／240×260cm／捲簾／遮光系列／品號 R711／色號 R711',
    );
    // 4,700 less 500 is 4,200; 5% of it is 210.
    assert.deepEqual(
      {
        subtotal: quote.subtotal,
        discount: quote.discount,
        taxRateBasisPoints: quote.taxRateBasisPoints,
        taxAmount: quote.taxAmount,
        total: quote.total,
      },
      { subtotal: 4700, discount: 500, taxRateBasisPoints: 500, taxAmount: 210, total: 4410 },
    );
    assert.equal(saved.quotedAmount, 4410);
    // Quoting leaves the measured windows and their order lines as they were.
    assert.deepEqual(saved.windows, storedCase.windows);
    assert.deepEqual(saved.windowOrderItems, storedCase.windowOrderItems);

    await click(browser, '//table[@aria-label="報價表"]//button[normalize-space()="作廢"]');
    const status = await browser.$(
      '//table[@aria-label="報價表"]//td[contains(@class, "quotes__status")]',
    );
    await status.waitUntil(async () => (await status.getText()) === '作廢', {
      timeout,
      timeoutMsg: 'the quote was never shown as void',
    });
    await saveCase(browser);

    const voided = await readJson(caseFile(folder));
    assert.equal(voided.quotedAmount, null);
    assert.equal(voided.quotes.length, 1);
    assert.equal(voided.quotes[0].status, 'void');
    assert.ok(
      voided.quotes[0].updatedAt > quote.updatedAt,
      `${voided.quotes[0].updatedAt} is not after ${quote.updatedAt}`,
    );
    // Voiding keeps what was quoted.
    assert.deepEqual(
      { ...voided.quotes[0], status: quote.status, updatedAt: quote.updatedAt },
      quote,
    );
  } finally {
    await host.stop();
  }
});
