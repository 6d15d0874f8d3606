// The first run and the return through the real program: the setup wizard
// writes the data folder, a set-up folder opens straight away, and a folder
// with a broken document is refused without a byte written.
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { startHost } from './harness.mjs';

// A 1×1 transparent PNG.
const png = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);
const stamp = '2026-09-01T02:00:00.000Z';

const field = (browser, label, control = 'input') =>
  browser.$(`//label[.//text()[contains(., "${label}")]]//${control}`);

async function click(browser, selector) {
  const element = await browser.$(selector);
  await element.waitForClickable({ timeout: 10000 });
  await element.click();
}

async function chooseFolder(host, folder) {
  const preset = await host.invoke('automation:preset_folder_pick', { path: folder });
  assert.ok(preset.ok, preset.error);
  await click(host.browser, 'button=選擇資料夾…');
}

async function mainWindow(browser) {
  const nav = await browser.$('nav[aria-label="主選單"]');
  await nav.waitForDisplayed({ timeout: 15000 });
  return (await browser.$$('nav[aria-label="主選單"] button').map((b) => b.getText())).join(' | ');
}

const readJson = async (file) => JSON.parse(await readFile(file, 'utf8'));

// Every file under the folder with its bytes and modification time.
async function snapshot(folder) {
  const entries = await readdir(folder, { recursive: true, withFileTypes: true });
  const files = {};
  for (const entry of entries) {
    const full = path.join(entry.parentPath, entry.name);
    const info = await stat(full);
    files[path.relative(folder, full)] = entry.isFile()
      ? `${info.mtimeMs} ${(await readFile(full)).toString('base64')}`
      : 'folder';
  }
  return files;
}

async function writeSetUpFolder(folder, caseText) {
  const caseFolder = path.join(folder, 'cases', 'SUN-20260901-0001_王小明');
  await mkdir(caseFolder, { recursive: true });
  const settings = {
    schemaVersion: 1,
    companyName: '晨光窗簾行',
    industry: 'curtain',
    logoPath: null,
    caseNumberPrefix: 'SUN',
    statusLabels: {},
    hiddenStatuses: [],
    assignees: [],
    factories: [],
    createdAt: stamp,
    updatedAt: stamp,
  };
  await writeFile(path.join(folder, 'settings.json'), JSON.stringify(settings));
  await writeFile(
    path.join(folder, 'customers.json'),
    JSON.stringify({ schemaVersion: 1, customers: [], updatedAt: stamp }),
  );
  await writeFile(path.join(caseFolder, 'case.json'), caseText);
}

test('the wizard sets up the chosen folder, and the next start opens it directly', async () => {
  let host = await startHost();
  const { home, data } = host;
  try {
    const { browser } = host;
    await chooseFolder(host, data);

    const company = await field(browser, '公司名稱');
    await company.waitForDisplayed({ timeout: 10000 });
    await company.setValue('沃莎設計');
    const prefix = await field(browser, '案號前綴');
    await prefix.setValue('ab-x 12');
    assert.equal(await prefix.getValue(), 'ABX12');
    const logoFile = path.join(home, '我的 logo.png');
    await writeFile(logoFile, png);
    await (await browser.$('input[type="file"]')).addValue(logoFile);
    await (await browser.$('img[alt="logo 預覽"]')).waitForDisplayed({ timeout: 10000 });
    await click(browser, 'button=下一步');

    await click(browser, 'button*=通用');
    await click(browser, 'button=下一步');
    await (await browser.$('input[placeholder="新案件"]')).setValue('詢價');
    await click(browser, 'button=下一步');

    await (await field(browser, '負責人', 'textarea')).setValue('小林\uE007阿豪');
    await (await field(browser, '常用工廠', 'textarea')).setValue('大同窗簾');
    await click(browser, 'button=下一步');
    await click(browser, 'button=建立並開始使用');

    assert.equal(await mainWindow(browser), '案件 (0) | 行程 | 客戶 | 設定 | 說明');
    const settings = await readJson(path.join(data, 'settings.json'));
    assert.equal(settings.companyName, '沃莎設計');
    assert.equal(settings.industry, 'generic');
    assert.equal(settings.caseNumberPrefix, 'ABX12');
    assert.equal(settings.logoPath, 'logo.png');
    assert.equal(settings.statusLabels.new, '詢價');
    assert.equal(settings.statusLabels['measurement-pending'], '待勘場');
    assert.deepEqual(settings.assignees, ['小林', '阿豪']);
    assert.deepEqual(settings.factories, ['大同窗簾']);
    assert.deepEqual((await readJson(path.join(data, 'customers.json'))).customers, []);
    assert.deepEqual((await readJson(path.join(data, 'order-library.json'))).items, []);
    assert.ok((await stat(path.join(data, 'cases'))).isDirectory());
    assert.deepEqual(await readFile(path.join(data, 'logo.png')), png);

    await host.stop({ keepHome: true });
    host = await startHost({ home });
    assert.equal(await mainWindow(host.browser), '案件 (0) | 行程 | 客戶 | 設定 | 說明');
    const logo = await host.browser.$('img[alt="logo"]');
    await logo.waitForDisplayed({ timeout: 10000 });
    assert.ok(await logo.getProperty('naturalWidth'));
  } finally {
    await host.stop();
  }
});

test('a set-up folder opens at once, a broken case.json in it named and nothing written', async () => {
  const host = await startHost();
  try {
    const { browser, home } = host;
    const broken = path.join(home, '壞掉的資料夾');
    await writeSetUpFolder(broken, '{"id": "SUN-2026');
    const before = await snapshot(broken);
    await chooseFolder(host, broken);
    assert.equal(
      await mainWindow(browser),
      '案件 (0) | 快速丈量 | 行程 | 客戶 | 下單資料庫 | 設定 | 說明',
    );
    // WebKit's driver reads text cut with an ellipsis as empty.
    const company = await browser.$('.sidebar__company');
    assert.equal(await company.getProperty('textContent'), '晨光窗簾行');
    const row = await browser.$('//ul[@aria-label="無法讀取的案件"]/li');
    await row.waitForDisplayed({ timeout: 10000 });
    assert.match(
      await row.getText(),
      /SUN-20260901-0001_王小明\/case\.json 不是合法的 JSON，可能是同步到一半或被手動改壞/,
    );
    assert.deepEqual(await snapshot(broken), before);
  } finally {
    await host.stop();
  }
});
