// Every address of the main window opens its screen in the real program: all but the case list
// load when first opened, through the program's own app:// pages, and must get past 載入中….
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  caseId,
  caseRecord,
  chooseFolder,
  customer,
  timeout,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { startHost } from './harness.mjs';

const storedCase = caseRecord();
const caseList = '案件 (1)';
let host;

// One program for every address: the folder it remembers reopens on each.
before(async () => {
  host = await startHost();
  await writeSetUpFolder(host.data, { cases: [storedCase] });
  await chooseFolder(host, host.data);
});
after(async () => {
  await host?.stop();
});

async function open(address, shows) {
  const { browser } = host;
  await browser.url(`app://localhost/${address}`);
  await (await browser.$(shows)).waitForDisplayed({ timeout, timeoutMsg: `${address}: ${shows}` });
  assert.equal(await (await browser.$('.shell__loading')).isExisting(), false);
  return browser;
}

const screens = [
  { address: '?view=measure', current: '快速丈量', shows: '//h1[normalize-space()="快速丈量"]' },
  {
    address: '?view=customers',
    current: '客戶',
    shows: '//input[@placeholder="搜尋姓名、電話、LINE、地址…"]',
  },
  {
    address: '?view=orders',
    current: '下單資料庫',
    shows: '//h1[normalize-space()="窗簾下單資料庫"]',
  },
  { address: '?view=settings', current: '設定', shows: '//h1[normalize-space()="設定"]' },
  { address: '?view=schedule', current: '行程', shows: '//h2[normalize-space()="即將到來"]' },
  { address: '?view=help', current: '說明', shows: '//h2[normalize-space()="快速上手"]' },
  {
    address: '?view=case',
    current: caseList,
    shows: `//h1[normalize-space()="${customer.name}｜${storedCase.title}"]`,
  },
  {
    address: '?view=board',
    current: caseList,
    shows: `//section[.//h2[normalize-space()="新案件"]]//button[contains(., "${caseId}")]`,
  },
];

for (const { address, current, shows } of screens) {
  test(`${address} opens its screen`, async () => {
    const browser = await open(address, shows);
    const marked = await browser.$('//nav[@aria-label="主選單"]//button[@aria-current="page"]');
    assert.equal(await marked.getText(), current);
  });
}

// The panel of each tab, and what only that tab shows in it.
const tabs = [
  { tab: '基本資料', shows: '//button[normalize-space()="更換客戶…"]' },
  { tab: '窗戶', shows: '//button[normalize-space()="＋ 新增窗戶"]' },
  { tab: '報價', shows: '//button[starts-with(normalize-space(), "＋ 新增報價")]' },
  { tab: '進度與下單', shows: '//label[span[normalize-space()="工廠單號"]]//input' },
  { tab: '照片與附件', shows: '//h3[normalize-space()="附件"]' },
  { tab: '備註', shows: '//h3[normalize-space()="刪除這個案件"]' },
];

for (const { tab, shows } of tabs) {
  test(`?view=case&tab=${tab} opens the case on that tab`, async () => {
    const browser = await open(
      `?view=case&tab=${encodeURIComponent(tab)}`,
      `//*[@role="tabpanel" and @aria-label="${tab}"]${shows}`,
    );
    const selected = await browser.$('//*[@role="tab" and @aria-selected="true"]');
    assert.equal(await selected.getText(), tab);
  });
}
