// A quote printed from the real program, straight to a PDF file: one A4 page for a short quote,
// as many as it needs for a long one, with every line whole on one page.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdir, readFile, rm, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { pngBytes } from '../fixtures/images.mjs';
import {
  caseId,
  caseRecord,
  chooseFolder,
  click,
  customer,
  jsonText,
  readJson,
  recordNotices,
  stamp,
  timeout,
  waitFor,
  writeSetUpFolder,
} from './app-helpers.mjs';
import { startHost } from './harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pagesFolder = path.join(root, 'test-results', 'print');
const signaturePath = 'attachments/Q2_簽名_王美華.png';

const money = (amount) => `NT$ ${amount.toLocaleString('en-US')}`;

// Lines with names unique on the page, so each can be found where it printed.
function quote(n, count, fields = {}) {
  const items = Array.from({ length: count }, (_, i) => {
    const quantity = i % 3 === 0 ? 2.5 : i + 1;
    const unitPrice = 1000 + i * 37;
    return {
      id: `q${n}-line-${i}`,
      windowId: null,
      name: `第${n}單品項${String(i + 1).padStart(2, '0')}`,
      spec: `寬 ${120 + i} × 高 ${150 + i} cm`,
      unit: '組',
      quantity,
      unitPrice,
      lineTotal: Math.round(quantity * unitPrice),
    };
  });
  const subtotal = items.reduce((sum, item) => sum + item.lineTotal, 0);
  const discount = fields.discount ?? 0;
  const taxAmount = Math.round((subtotal - discount) * 0.05);
  return {
    id: `quote-${n}`,
    number: `${caseId}-Q${n}`,
    title: `王公館 第${n}版`,
    status: 'draft',
    items,
    discount,
    taxRateBasisPoints: 500,
    subtotal,
    taxAmount,
    total: subtotal - discount + taxAmount,
    validUntil: '2026-09-24',
    paymentTerms: '簽約付 50%，安裝完成付 50%。',
    notes: '',
    signature: null,
    createdAt: stamp,
    updatedAt: stamp,
    ...fields,
  };
}

const short = quote(1, 12, { discount: 1200 });
const long = quote(2, 40, {
  status: 'accepted',
  signature: {
    method: 'in-person',
    signerName: '王美華',
    signedAt: '2026-09-12T06:30:00.000Z',
    imagePath: signaturePath,
    acceptedTerms: [],
  },
});

const pdfInfo = (file) => execFileSync('pdfinfo', [file], { encoding: 'utf8' });
// The PDF names some ideographs by their look-alike radicals (小 as ⼩) and the slash of 簽名／日期
// as a division slash; NFKC and a replace fold them back, and the texts looked for alike.
const fold = (text) => text.normalize('NFKC').replaceAll('\u2215', '/');
// One text per page, laid out as printed.
const pdfPages = (file) =>
  fold(execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }))
    .split('\f')
    .filter((page) => page.trim() !== '');
const pageCount = (info) => Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]);

describe('printing a quote to PDF', () => {
  let host;
  let folder;
  before(async () => {
    host = await startHost();
    folder = path.join(host.home, '案件資料');
    await writeSetUpFolder(folder, {
      cases: [
        caseRecord({
          address: '台北市大安區和平東路一段 1 號',
          assignedTo: '小林',
          quotes: [short, long],
          quotedAmount: long.total,
        }),
      ],
    });
    const settingsFile = path.join(folder, 'settings.json');
    const settings = await readJson(settingsFile);
    settings.quoteDefaults = {
      phone: '02-2345-6789',
      address: '台北市信義區松仁路 100 號',
      taxId: '12345678',
      bankInfo: '台灣銀行 忠孝分行\n帳號 123-456-789',
      paymentTerms: '簽約付 50%，安裝完成付 50%。',
      taxRateBasisPoints: 500,
      validDays: 14,
    };
    await writeFile(settingsFile, jsonText(settings));
    const attachments = path.join(folder, 'cases', `${caseId}_${customer.name}`, 'attachments');
    await mkdir(attachments, { recursive: true });
    await writeFile(
      path.join(attachments, path.basename(signaturePath)),
      pngBytes(360, 120, { alpha: true }),
    );
    await rm(pagesFolder, { recursive: true, force: true });
    await mkdir(pagesFolder, { recursive: true });

    await chooseFolder(host, folder);
    await recordNotices(host.browser);
    await click(host.browser, `//td[normalize-space()="${caseId}"]`);
    await click(host.browser, '//button[@role="tab"][normalize-space()="報價"]');
  });
  after(async () => {
    await host?.stop();
  });

  // Opens the print view of the quote, prints it into `file` and closes the view again.
  async function printToFile(printed, file) {
    const { browser } = host;
    const set = await host.invoke('automation:print_to_file', { path: file });
    assert.ok(set.ok, set.error);
    await click(
      browser,
      `//table[@aria-label="報價表"]//tr[td[normalize-space()="${printed.number}"]]//button[normalize-space()="列印／PDF"]`,
    );
    const view = await browser.$(`//*[@role="dialog"][@aria-label="列印 ${printed.number}"]`);
    await view.waitForDisplayed({ timeout });
    await click(browser, '//button[normalize-space()="列印／另存 PDF"]');
    // The host answers once the print job has finished writing; the button is back then.
    await waitFor(
      async () => {
        const ready = await browser.execute(() =>
          [...document.querySelectorAll('button')].some(
            (b) => b.textContent === '列印／另存 PDF' && !b.disabled,
          ),
        );
        return ready && (await stat(file).catch(() => null))?.size > 0;
      },
      'the PDF to be written',
      60000,
    );
    await click(
      browser,
      `//*[@role="dialog"][@aria-label="列印 ${printed.number}"]//button[normalize-space()="關閉"]`,
    );
    await view.waitForExist({ reverse: true, timeout });
    const notices = await browser.execute(() => window.__seenNotices ?? []);
    assert.deepEqual(
      notices.filter((notice) => notice.kind === 'error'),
      [],
    );
  }

  // Every line's name and amount print on one text line of one page, under the headings.
  function assertLinesWhole(pages, printed) {
    for (const item of printed.items) {
      const onPages = pages.filter((page) => page.includes(fold(item.name)));
      assert.equal(onPages.length, 1, `${item.name} printed on ${onPages.length} pages`);
      const row = onPages[0].split('\n').find((text) => text.includes(fold(item.name)));
      assert.ok(
        row.includes(money(item.lineTotal)),
        `${item.name} and ${money(item.lineTotal)} are not on one line: ${row}`,
      );
    }
    for (const [i, page] of pages.entries()) {
      assert.match(
        page,
        new RegExp(fold('#\\s+品項\\s+規格\\s+數量\\s+單位\\s+單價\\s+小計')),
        `page ${i + 1} has no headings`,
      );
    }
  }

  function renderPages(file, name) {
    execFileSync('pdftoppm', ['-png', '-r', '60', file, path.join(pagesFolder, name)]);
  }

  test('a 12-line quote prints on exactly one A4 page with its header, lines and totals', async () => {
    const file = path.join(pagesFolder, 'short.pdf');
    await printToFile(short, file);
    renderPages(file, 'short');

    const info = pdfInfo(file);
    assert.equal(pageCount(info), 1);
    assert.match(info, /Page size:\s+595(\.\d+)? x 84[12](\.\d+)? pts \(A4\)/);
    const pages = pdfPages(file);
    assert.equal(pages.length, 1);
    const [page] = pages;
    for (const text of [
      '沃莎設計',
      short.number,
      '台灣銀行 忠孝分行',
      customer.name,
      '台北市大安區和平東路一段 1 號',
      `− ${money(short.discount)}`,
      '營業稅 5%',
      money(short.total),
      '尺寸、材質與施作內容以最終確認為準。',
      '簽名／日期',
      '負責人 小林',
    ]) {
      assert.ok(page.includes(fold(text)), `the page lacks ${text}`);
    }
    // The ideographic space between the two comes out of the PDF as plain spacing.
    assert.match(page, new RegExp(fold('電話 02-2345-6789\\s+統編 12345678')));
    assertLinesWhole(pages, short);
  });

  test('a signed 40-line quote runs over several pages, no line cut, the signature at the end', async () => {
    const file = path.join(pagesFolder, 'long.pdf');
    await printToFile(long, file);
    renderPages(file, 'long');

    const info = pdfInfo(file);
    const count = pageCount(info);
    assert.ok(count >= 2, `printed on ${count} page`);
    assert.match(info, /Page size:\s+595(\.\d+)? x 84[12](\.\d+)? pts \(A4\)/);
    const pages = pdfPages(file);
    assert.equal(pages.length, count);
    assert.ok(pages[0].includes(fold('沃莎設計')) && pages[0].includes(long.number));
    assertLinesWhole(pages, long);

    const last = pages.at(-1);
    for (const text of [
      money(long.total),
      '王美華　2026/9/12 下午2:30',
      '當面簽署',
      '負責人 小林',
    ]) {
      assert.ok(last.includes(fold(text)), `the last page lacks ${text}`);
    }
    // The signature picture from the case folder is in the file, on the last page.
    const images = execFileSync('pdfimages', ['-list', file], { encoding: 'utf8' })
      .split('\n')
      .slice(2)
      .filter(Boolean)
      .map((line) => line.trim().split(/\s+/))
      // A picture with transparency comes with its mask as a second entry.
      .filter((columns) => columns[2] === 'image')
      .map((columns) => Number(columns[0]));
    assert.deepEqual(images, [count]);
    assert.ok((await readFile(file)).length > 0);
  });
});
