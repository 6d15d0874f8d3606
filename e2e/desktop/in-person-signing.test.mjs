// A signature drawn with the mouse in the real program: the picture lands in the case's
// attachments/ as a PNG from the web view's own encoder, and case.json lists it.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { alphaAt, decodePng, strongestNear } from '../fixtures/png-decode.mjs';
import {
  caseId,
  caseRecord,
  chooseFolder,
  click,
  customer,
  draftQuote,
  field,
  readJson,
  recordNotices,
  timeout,
  waitForNotice,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { startHost } from './harness.mjs';

const number = `${caseId}-Q1`;
const quote = draftQuote({
  title: '王公館客廳窗簾',
  name: '遮光捲簾',
  quantity: 2,
  unitPrice: 3000,
});

let host;
before(async () => {
  host = await startHost();
});
after(async () => {
  await host?.stop();
});

test('a mouse-drawn signature is stored as a transparent PNG and the quote is accepted', async () => {
  const { browser, data } = host;
  await writeSetUpFolder(data, { cases: [caseRecord({ quotes: [quote] })] });
  await chooseFolder(host, data);
  await recordNotices(browser);

  await click(browser, `//td[normalize-space()="${caseId}"]`);
  await click(browser, '//button[@role="tab"][normalize-space()="報價"]');
  await click(browser, '//table[@aria-label="報價表"]//button[normalize-space()="當面簽名"]');
  const name = await field(browser, '簽署人姓名');
  await name.waitForDisplayed({ timeout });
  await name.setValue('王美麗');
  for (const box of await browser.$$('.in-person-signing__terms input[type="checkbox"]')) {
    await box.click();
  }

  const pad = await browser.$('canvas[aria-label="簽名板"]');
  await pad.scrollIntoView({ block: 'center' });
  const size = await browser.execute((canvas) => {
    const box = canvas.getBoundingClientRect();
    return { width: box.width, height: box.height, scale: window.devicePixelRatio };
  }, pad);
  // Offsets from the pad's centre, as WebDriver counts them.
  const corners = [
    { x: -150, y: 60 },
    { x: -60, y: -70 },
    { x: 30, y: 70 },
    { x: 120, y: -50 },
  ];
  let stroke = browser.action('pointer', { parameters: { pointerType: 'mouse' } });
  stroke = stroke.move({ origin: pad, ...corners[0] }).down({ button: 0 });
  for (const corner of corners.slice(1))
    stroke = stroke.move({ origin: pad, ...corner, duration: 150 });
  await stroke.up({ button: 0 }).perform();

  await click(browser, 'button=確認簽署');
  await waitForNotice(browser, { kind: 'info', text: `${number} 已簽認並存檔` });

  const caseFolder = path.join(data, 'cases', `${caseId}_${customer.name}`);
  const stored = await readJson(path.join(caseFolder, 'case.json'));
  const relativePath = `attachments/${number}_簽名_王美麗.png`;
  assert.equal(stored.quotes[0].status, 'accepted');
  assert.equal(stored.quotes[0].signature.imagePath, relativePath);
  assert.equal(stored.quotedAmount, 6300);
  assert.deepEqual(
    stored.attachments.map((entry) => [entry.relativePath, entry.note, entry.mimeType]),
    [[relativePath, `${number} 簽名`, 'image/png']],
  );

  const bytes = await readFile(path.join(caseFolder, relativePath));
  assert.equal(stored.attachments[0].size, bytes.length);
  const png = decodePng(bytes);
  assert.deepEqual(
    { width: png.width, height: png.height, colorType: png.colorType },
    {
      width: Math.round(size.width * size.scale),
      height: Math.round(size.height * size.scale),
      colorType: 6,
    },
  );
  const [right, bottom] = [png.width - 1, png.height - 1];
  assert.deepEqual(
    [
      alphaAt(png, 0, 0),
      alphaAt(png, right, 0),
      alphaAt(png, 0, bottom),
      alphaAt(png, right, bottom),
    ],
    [0, 0, 0, 0],
  );
  // Halfway along each run the stroke is solid near-black; the pad's centre is the origin.
  const centre = { x: size.width / 2, y: size.height / 2 };
  for (const [i, to] of corners.slice(1).entries()) {
    const from = corners[i];
    const x = Math.round((centre.x + (from.x + to.x) / 2) * size.scale);
    const y = Math.round((centre.y + (from.y + to.y) / 2) * size.scale);
    const ink = strongestNear(png, x, y, 3);
    assert.equal(ink.alpha, 255, `stroke near ${x},${y}`);
    assert.deepEqual(ink.rgb, [0x11, 0x18, 0x27]);
  }
});
