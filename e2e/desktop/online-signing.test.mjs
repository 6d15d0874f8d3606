// Online signing from the real program: the page at app://localhost calls a signing service on
// another origin (a real server on 127.0.0.1), the link comes up in the web view's own prompt,
// and a signature the service reports lands as a PNG in the case folder.
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { chromium } from '@playwright/test';
import { pngBytes } from '../fixtures/images.mjs';
import { decodePng } from '../fixtures/png-decode.mjs';
import { startSigningService } from '../fixtures/signing-service.mjs';
import {
  addKey,
  newDataFolder,
  newKey,
  removeDataFolder,
  request,
  startService,
} from '../service/harness.mjs';
import {
  caseId,
  caseRecord,
  chooseFolder,
  click,
  customer,
  draftQuote,
  field,
  jsonText,
  readJson,
  recordNotices,
  timeout,
  waitFor,
  waitForNotice,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { startHost } from './harness.mjs';

const apiKey = 'desktop-test-key-0123456789abcdefghijklmnopq';
const number = `${caseId}-Q1`;
const quote = draftQuote({ title: '客廳窗簾', name: '安裝費', quantity: 1, unitPrice: 2000 });

const inTable = (name) => `//table[@aria-label="報價表"]//button[normalize-space()="${name}"]`;

// The web view's prompt is a WebDriver alert: wait for it, read it, close it.
async function takePrompt(browser) {
  let text = null;
  await waitFor(async () => {
    text = await browser.getAlertText().catch(() => null);
    return text !== null;
  }, 'the prompt');
  await browser.dismissAlert();
  return text;
}

// A folder with the case and its draft quote, online signing set up, open on the quotes tab.
async function openQuotes(host, signing) {
  const { browser, data } = host;
  await writeSetUpFolder(data, { cases: [caseRecord({ quotes: [quote] })] });
  const settingsFile = path.join(data, 'settings.json');
  const settings = await readJson(settingsFile);
  await writeFile(settingsFile, jsonText({ ...settings, signing }));
  await chooseFolder(host, data);
  await recordNotices(browser);
  await click(browser, `//td[normalize-space()="${caseId}"]`);
  await click(browser, '//button[@role="tab"][normalize-space()="報價"]');
}

test('a link is created, and the signature fetched from the service is stored', async () => {
  const service = await startSigningService({ apiKey });
  const host = await startHost();
  const { browser, data } = host;
  const caseFolder = path.join(data, 'cases', `${caseId}_${customer.name}`);
  try {
    await openQuotes(host, { serviceUrl: `${service.url}/`, apiKey });
    await click(browser, inTable('產生 LINE 簽署連結'));

    const link = `${service.url}/s/req-1`;
    assert.equal(await takePrompt(browser), '簽署連結已建立並複製，請貼到 LINE 傳給客戶：');
    // WebKit asks first (the authorization header makes the request non-simple), from the page's
    // own origin; the service's answer lets the POST through.
    const [preflight, post] = service.requests;
    assert.equal(preflight?.method, 'OPTIONS');
    assert.equal(preflight?.headers.origin, 'app://localhost');
    assert.equal(
      preflight?.headers['access-control-request-headers'],
      'authorization,content-type',
    );
    assert.equal(post?.method, 'POST');
    assert.equal(post?.headers.authorization, `Bearer ${apiKey}`);
    assert.equal(JSON.parse(post?.body ?? '').quote.number, number);

    await waitFor(async () => {
      const stored = await readJson(path.join(caseFolder, 'case.json'));
      return stored.quotes[0].signRequest?.url === link;
    }, 'the pending link in case.json');
    const pending = await readJson(path.join(caseFolder, 'case.json'));
    assert.equal(pending.quotes[0].status, 'sent');
    assert.equal(pending.quotes[0].signRequest.status, 'pending');

    const picture = pngBytes(60, 24, { alpha: true });
    service.markSigned('req-1', {
      imageDataUrl: `data:image/png;base64,${picture.toString('base64')}`,
      signerName: '王小姐',
      signedAt: '2026-09-12T06:30:00.000Z',
      acceptedTerms: ['我已詳閱本報價單的品項、規格、數量與金額'],
    });
    await click(browser, inTable('檢查簽署狀態'));
    const when = await browser.execute(() =>
      new Date('2026-09-12T06:30:00.000Z').toLocaleString('zh-TW'),
    );
    await waitForNotice(browser, { kind: 'info', text: `${number} 客戶已於 ${when} 線上簽署` });

    const imagePath = `attachments/${number}_線上簽名_王小姐.png`;
    assert.deepEqual(await readFile(path.join(caseFolder, imagePath)), picture);
    const signed = await readJson(path.join(caseFolder, 'case.json'));
    assert.equal(signed.quotes[0].status, 'accepted');
    assert.deepEqual(signed.quotes[0].signature, {
      method: 'line',
      signerName: '王小姐',
      signedAt: '2026-09-12T06:30:00.000Z',
      acceptedTerms: ['我已詳閱本報價單的品項、規格、數量與金額'],
      imagePath,
    });
    assert.equal(signed.quotes[0].signRequest.status, 'signed');
    assert.equal(signed.quotedAmount, 2100);
    assert.equal(signed.attachments[0].note, `${number} 線上簽名`);
    assert.equal(signed.attachments[0].size, picture.length);
  } finally {
    await host.stop();
    await service.close();
  }
});

test('a service that does not answer cross-origin requests is refused by the web view', async () => {
  const service = await startSigningService({ apiKey });
  // Answered without any Access-Control header, as a service set up for another origin would.
  service.replyOnce((_req, res) => {
    res.writeHead(201, { 'content-type': 'application/json' });
    res.end('{"id":"x","url":"https://sign.example.test/x","expiresAt":""}');
  });
  const host = await startHost();
  const { browser, data } = host;
  try {
    await openQuotes(host, { serviceUrl: service.url, apiKey });
    await click(browser, inTable('產生 LINE 簽署連結'));
    // The preflight passes, the reply itself carries no permission: WebKit's own words, no key.
    await waitForNotice(browser, { kind: 'error', text: '無法連線到簽署服務（Load failed）' });
    const stored = await readJson(
      path.join(data, 'cases', `${caseId}_${customer.name}`, 'case.json'),
    );
    assert.equal(stored.quotes[0].signRequest, undefined);
  } finally {
    await host.stop();
    await service.close();
  }
});

// The customer's phone, as far as a test can have one: Debian's Chromium, touch and a small screen.
async function signAsCustomer(link, signerName) {
  const phone = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
  });
  try {
    const page = await phone.newPage({ viewport: { width: 390, height: 844 }, hasTouch: true });
    await page.goto(link);
    for (const box of await page.getByRole('checkbox').all()) await box.check();
    await page.getByLabel('簽署人姓名').fill(signerName);
    const pad = page.locator('.pad canvas');
    await pad.scrollIntoViewIfNeeded();
    const box = await pad.boundingBox();
    await page.mouse.move(box.x + 30, box.y + 120);
    await page.mouse.down();
    for (let x = 30; x <= 300; x += 15) await page.mouse.move(box.x + x, box.y + 120 - (x % 60));
    await page.mouse.up();
    await page.getByRole('button', { name: '確認簽署' }).click();
    await page.getByRole('heading', { name: '已完成簽署' }).waitFor();
  } finally {
    await phone.close();
  }
}

test('the whole story with the real signing service: link, the customer signs, the program fetches it', async () => {
  const serviceData = await newDataFolder();
  const key = newKey();
  await addKey(serviceData, key);
  const service = await startService({ data: serviceData });
  const host = await startHost();
  const { browser, data } = host;
  const caseFolder = path.join(data, 'cases', `${caseId}_${customer.name}`);
  try {
    await openQuotes(host, { serviceUrl: service.url, apiKey: key });
    await click(browser, inTable('產生 LINE 簽署連結'));
    await takePrompt(browser);
    let link = '';
    await waitFor(async () => {
      link = (await readJson(path.join(caseFolder, 'case.json'))).quotes[0].signRequest?.url ?? '';
      return link !== '';
    }, 'the link in case.json');
    assert.match(link, new RegExp(`^${service.url}/s/[\\w-]{22,}$`));

    await click(browser, inTable('檢查簽署狀態'));
    await waitForNotice(browser, { kind: 'info', text: '客戶尚未簽署' });

    await signAsCustomer(link, '王小美');
    await click(browser, inTable('檢查簽署狀態'));
    await waitFor(async () => {
      const stored = await readJson(path.join(caseFolder, 'case.json'));
      return stored.quotes[0].status === 'accepted';
    }, 'the accepted quote in case.json');

    const signed = await readJson(path.join(caseFolder, 'case.json'));
    const { signature, signRequest } = signed.quotes[0];
    assert.equal(signature.method, 'line');
    assert.equal(signature.signerName, '王小美');
    assert.equal(signRequest.status, 'signed');
    assert.equal(signed.quotedAmount, quote.total);
    assert.equal(signature.imagePath, `attachments/${number}_線上簽名_王小美.png`);
    const picture = decodePng(await readFile(path.join(caseFolder, signature.imagePath)));
    assert.ok(picture.width >= 300, `a picture of the pad, ${picture.width} wide`);
    // What the service holds is what the program stored.
    const held = await request(service.url, 'GET', `/v1/requests/${signRequest.id}`, { key });
    assert.equal(held.body.signature.signedAt, signature.signedAt);
    assert.deepEqual(held.body.signature.acceptedTerms, signature.acceptedTerms);
  } finally {
    await host.stop();
    await service.stop();
    await removeDataFolder(serviceData);
  }
});

// The customer signs on the shop's computer instead: a name, the three statements, one stroke.
async function signInPerson(browser, signerName) {
  await click(browser, inTable('當面簽名'));
  const name = await field(browser, '簽署人姓名');
  await name.waitForDisplayed({ timeout });
  await name.setValue(signerName);
  for (const box of await browser.$$('.in-person-signing__terms input[type="checkbox"]')) {
    await box.click();
  }
  const pad = await browser.$('canvas[aria-label="簽名板"]');
  await pad.scrollIntoView({ block: 'center' });
  await browser
    .action('pointer', { parameters: { pointerType: 'mouse' } })
    .move({ origin: pad, x: -120, y: 40 })
    .down({ button: 0 })
    .move({ origin: pad, x: 120, y: -40, duration: 150 })
    .up({ button: 0 })
    .perform();
  await click(browser, 'button=確認簽署');
}

test('signing in person closes the open link: the customer’s old link says it was signed in person', async () => {
  const serviceData = await newDataFolder();
  const key = newKey();
  await addKey(serviceData, key);
  const service = await startService({ data: serviceData });
  const host = await startHost();
  const { browser, data } = host;
  const caseFolder = path.join(data, 'cases', `${caseId}_${customer.name}`);
  try {
    await openQuotes(host, { serviceUrl: service.url, apiKey: key });
    await click(browser, inTable('產生 LINE 簽署連結'));
    await takePrompt(browser);
    let link = '';
    await waitFor(async () => {
      link = (await readJson(path.join(caseFolder, 'case.json'))).quotes[0].signRequest?.url ?? '';
      return link !== '';
    }, 'the link in case.json');

    await signInPerson(browser, '王美麗');
    await waitForNotice(browser, { kind: 'info', text: `${number} 已簽認並存檔` });
    const stored = await readJson(path.join(caseFolder, 'case.json'));
    const { signature, signRequest } = stored.quotes[0];
    assert.equal(stored.quotes[0].status, 'accepted');
    assert.equal(signature.method, 'in-person');
    assert.equal(signRequest.status, 'replaced');
    await waitFor(async () => {
      const held = await request(service.url, 'GET', `/v1/requests/${signRequest.id}`, { key });
      return held.body.status === 'replaced';
    }, 'the service to close the link');
    // No table row offers the old link any more.
    assert.equal(await browser.$(inTable('檢查簽署狀態')).isExisting(), false);

    const phone = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
    });
    try {
      const page = await phone.newPage({ viewport: { width: 390, height: 844 }, hasTouch: true });
      await page.goto(link);
      await page.getByRole('heading', { name: '報價已當面簽署' }).waitFor();
      const day = new Intl.DateTimeFormat('en-CA', { timeZone: 'Asia/Taipei' })
        .format(new Date(signature.signedAt))
        .replaceAll('-', '/');
      assert.match(await page.locator('main').innerText(), new RegExp(`已於 ${day} 當面簽署完成`));
      assert.equal(await page.locator('form').count(), 0);
    } finally {
      await phone.close();
    }
  } finally {
    await host.stop();
    await service.stop();
    await removeDataFolder(serviceData);
  }
});
