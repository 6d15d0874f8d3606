// What the desktop tests of the data folder share: a folder as the program would have set it
// up, and the few steps through the window they all take.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { chmod, mkdir, mkdtemp, readdir, readFile, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

export const timeout = 15000;
export const stamp = '2026-09-10T02:00:00.000Z';
export const caseId = 'VSC-20260910-0001';

export const customer = {
  id: 'c-wang',
  name: '王小姐',
  phone: '0912-345-678',
  lineName: '',
  email: '',
  address: '',
  source: '',
  note: '',
  createdAt: stamp,
  updatedAt: stamp,
};

// A case as the program stores it, with `fields` laid over.
export const caseRecord = (fields = {}) => ({
  schemaVersion: 1,
  id: caseId,
  customerId: customer.id,
  estimateId: null,
  title: '王公館客廳',
  address: '',
  status: 'new',
  assignedTo: '',
  budget: null,
  quotedAmount: null,
  factoryOrderStatus: 'not-ordered',
  factoryName: '',
  factoryOrderNumber: '',
  factoryOrderDate: null,
  measurementStatus: 'pending',
  measurementDate: null,
  measurementNote: '',
  installationStatus: 'pending',
  installationDate: null,
  installationTime: '',
  nextAction: '',
  internalNote: '',
  windows: [],
  windowOrderItems: [],
  attachments: [],
  createdAt: stamp,
  updatedAt: stamp,
  ...fields,
});

// A draft quote of one line, with the totals the program would have stored (5 % tax).
export function draftQuote({ title, name, quantity, unitPrice }) {
  const subtotal = quantity * unitPrice;
  const taxAmount = Math.round(subtotal * 0.05);
  return {
    id: 'q1',
    number: `${caseId}-Q1`,
    title,
    status: 'draft',
    items: [
      {
        id: 'line-1',
        windowId: null,
        name,
        spec: '',
        unit: '式',
        quantity,
        unitPrice,
        lineTotal: subtotal,
      },
    ],
    discount: 0,
    taxRateBasisPoints: 500,
    subtotal,
    taxAmount,
    total: subtotal + taxAmount,
    validUntil: '2026-09-24',
    paymentTerms: '',
    notes: '',
    signature: null,
    createdAt: stamp,
    updatedAt: stamp,
  };
}

export const jsonText = (value) => `${JSON.stringify(value, null, 2)}\n`;
export const readJson = async (file) => JSON.parse(await readFile(file, 'utf8'));

export async function writeSetUpFolder(folder, { customers = [customer], cases = [] } = {}) {
  await mkdir(path.join(folder, 'cases'), { recursive: true });
  const settings = {
    schemaVersion: 1,
    companyName: '沃莎設計',
    industry: 'curtain',
    logoPath: null,
    caseNumberPrefix: 'VSC',
    statusLabels: {},
    hiddenStatuses: [],
    assignees: [],
    factories: [],
    createdAt: stamp,
    updatedAt: stamp,
  };
  await writeFile(path.join(folder, 'settings.json'), jsonText(settings));
  await writeFile(
    path.join(folder, 'customers.json'),
    jsonText({ schemaVersion: 1, customers, updatedAt: stamp }),
  );
  await writeFile(
    path.join(folder, 'order-library.json'),
    jsonText({ schemaVersion: 1, items: [], updatedAt: stamp }),
  );
  for (const record of cases) {
    const owner = customers.find((candidate) => candidate.id === record.customerId);
    const caseFolder = path.join(folder, 'cases', `${record.id}_${owner.name}`);
    await mkdir(caseFolder, { recursive: true });
    await writeFile(path.join(caseFolder, 'case.json'), jsonText(record));
  }
}

// Every file and folder beneath `folder` with its size, time and a hash of its bytes: equal
// snapshots mean nothing was written there.
export async function snapshot(folder) {
  const found = {};
  const walk = async (relative) => {
    const entries = await readdir(path.join(folder, relative), { withFileTypes: true });
    for (const entry of entries) {
      const name = path.join(relative, entry.name);
      const info = await stat(path.join(folder, name));
      if (entry.isDirectory()) {
        found[`${name}/`] = info.mtimeMs;
        await walk(name);
      } else {
        const bytes = await readFile(path.join(folder, name));
        found[name] =
          `${info.size} ${info.mtimeMs} ${createHash('sha256').update(bytes).digest('hex')}`;
      }
    }
  };
  await walk('');
  return found;
}

// The control of the field whose label reads exactly `label`.
export const field = (browser, label, control = 'input') =>
  browser.$(`//label[span[normalize-space()="${label}"]]//${control}`);

export async function click(browser, selector) {
  const element = await browser.$(selector);
  await element.waitForClickable({ timeout });
  await element.click();
}

export async function chooseFolder(host, folder, { opens = true } = {}) {
  const preset = await host.invoke('automation:preset_folder_pick', { path: folder });
  assert.ok(preset.ok, preset.error);
  await click(host.browser, 'button=選擇資料夾…');
  if (opens) await (await host.browser.$('nav[aria-label="主選單"]')).waitForDisplayed({ timeout });
}

// Notices leave after a few seconds; every one shown is written down so none is missed.
export function recordNotices(browser) {
  return browser.execute(() => {
    window.__seenNotices = [];
    const seen = new WeakSet();
    const collect = () => {
      for (const notice of document.querySelectorAll('.notice')) {
        if (seen.has(notice)) continue;
        seen.add(notice);
        const kind = notice.classList.contains('notice--error') ? 'error' : 'info';
        window.__seenNotices.push({ kind, text: notice.textContent });
      }
    };
    new MutationObserver(collect).observe(document.body, { childList: true, subtree: true });
    collect();
  });
}

export async function waitForNotice(browser, wanted) {
  await browser.waitUntil(
    async () => {
      const seen = await browser.execute(() => window.__seenNotices ?? []);
      return seen.some((notice) => notice.kind === wanted.kind && notice.text === wanted.text);
    },
    { timeout, timeoutMsg: `no notice ${JSON.stringify(wanted)}` },
  );
}

export async function waitFor(check, what, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// A fresh home whose default application for each of `types` only writes down the file it was
// given, one line per file, in `record`: a hand-over is seen without the real application.
export async function homeWithOpenRecorder(types = ['text/calendar']) {
  const home = await mkdtemp(path.join(tmpdir(), 'vcm-home-'));
  const record = path.join(home, 'opened.txt');
  const script = path.join(home, 'record-open');
  await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  await chmod(script, 0o755);
  const apps = path.join(home, '.local/share/applications');
  await mkdir(apps, { recursive: true });
  await writeFile(
    path.join(apps, 'record-open.desktop'),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Record what is opened',
      `Exec=${script} %f`,
      `MimeType=${types.join(';')};`,
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  await mkdir(path.join(home, '.config'), { recursive: true });
  await writeFile(
    path.join(home, '.config/mimeapps.list'),
    `[Default Applications]\n${types.map((type) => `${type}=record-open.desktop\n`).join('')}`,
  );
  return { home, record };
}
