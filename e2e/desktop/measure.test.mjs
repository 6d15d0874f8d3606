// Measuring on site in the real program: the window lands in case.json and its photos in the
// case's photos/ folder under the names the office will look for.
import assert from 'node:assert/strict';
import { readdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { jpegBytes } from '../fixtures/images.mjs';
import {
  caseId,
  caseRecord,
  chooseFolder,
  click,
  customer,
  readJson,
  timeout,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { startHost } from './harness.mjs';

const caseFolder = `${caseId}_${customer.name}`;
let host;

before(async () => {
  host = await startHost();
  await writeSetUpFolder(host.data, { cases: [caseRecord()] });
  await chooseFolder(host, host.data);
});
after(async () => {
  await host?.stop();
});

test('a measured window with two photos is stored in the case and its photos folder', async () => {
  const { browser } = host;
  const photo = path.join(host.home, 'IMG_0001.jpg');
  const second = path.join(host.home, 'IMG_0002.jpg');
  await writeFile(photo, jpegBytes(64, 48));
  await writeFile(second, jpegBytes(48, 64));

  await click(browser, '//nav[@aria-label="主選單"]//button[normalize-space()="快速丈量"]');
  const select = await browser.$('select[aria-label="丈量案件"]');
  await select.waitForDisplayed({ timeout });
  await select.selectByAttribute('value', caseId);
  await (await browser.$('input[aria-label="丈量寬度"]')).setValue('180');
  await (await browser.$('input[aria-label="丈量高度"]')).setValue('150');
  const picker = await browser.$('input[aria-label="選取丈量照片"]');
  await picker.addValue(`${photo}\n${second}`);
  await click(browser, '//button[normalize-space()="儲存並量下一扇"]');
  await (await browser.$('.measure__status')).waitUntil(
    async function () {
      return (await this.getText()).startsWith('已儲存');
    },
    { timeout, timeoutMsg: 'the window was not stored' },
  );

  const photos = path.join(host.data, 'cases', caseFolder, 'photos');
  assert.deepEqual((await readdir(photos)).sort(), ['W01_IMG_0001.jpg', 'W01_IMG_0002.jpg']);
  assert.deepEqual(await readFile(path.join(photos, 'W01_IMG_0001.jpg')), await readFile(photo));
  const stored = await readJson(path.join(host.data, 'cases', caseFolder, 'case.json'));
  assert.equal(stored.windows.length, 1);
  assert.equal(stored.windows[0].code, 'W01');
  assert.deepEqual(
    stored.windows[0].photos.map((entry) => entry.relativePath),
    ['photos/W01_IMG_0001.jpg', 'photos/W01_IMG_0002.jpg'],
  );
});
