// Starts the real signing service on loopback over a data folder of its own, and talks to it
// the way the desktop program does. Shared by the service's tests and its benchmark.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from '../fixtures/free-port.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const serviceExecutable = path.resolve(
  root,
  process.env.SERVICE ?? path.join(process.env.BUILD_DIR ?? 'build', 'vossara-signing-service'),
);

export { freePort };

export const newDataFolder = () => mkdtemp(path.join(tmpdir(), 'vossara-signing-e2e-'));
export const removeDataFolder = (data) => rm(data, { recursive: true, force: true });

// A key as the settings page makes it: 32 random bytes in base64url, 43 characters.
export const newKey = () => randomBytes(32).toString('base64url');

/** Admits a key the way an operator does: `add-key --data DIR` with the key on stdin. */
export function addKey(data, key) {
  return new Promise((resolve, reject) => {
    const child = spawn(serviceExecutable, ['add-key', '--data', data], {
      stdio: ['pipe', 'ignore', 'pipe'],
    });
    let log = '';
    child.stderr.on('data', (d) => {
      log += d;
    });
    child.once('error', reject);
    child.once('exit', (code) =>
      code === 0 ? resolve() : reject(new Error(`add-key exited with ${code}: ${log}`)),
    );
    child.stdin.end(`${key}\n`);
  });
}

/**
 * One HTTP exchange. Resolves to {status, body} (body parsed when it is JSON); rejects only when
 * the connection fails. `agent` defaults to a fresh connection per call.
 */
export function request(url, method, pathname, { key, body, agent, timeoutMs = 30000 } = {}) {
  return new Promise((resolve, reject) => {
    const text = body === undefined ? undefined : JSON.stringify(body);
    const headers = {};
    if (key) headers.authorization = `Bearer ${key}`;
    if (text !== undefined) {
      headers['content-type'] = 'application/json';
      headers['content-length'] = Buffer.byteLength(text);
    }
    const req = http.request(`${url}${pathname}`, { method, headers, agent }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('error', reject);
      res.on('end', () => {
        const raw = Buffer.concat(chunks).toString('utf8');
        let parsed = raw;
        try {
          parsed = JSON.parse(raw);
        } catch {}
        resolve({ status: res.statusCode, body: parsed });
      });
    });
    req.setTimeout(timeoutMs, () => req.destroy(new Error(`no answer in ${timeoutMs} ms`)));
    req.on('error', reject);
    req.end(text);
  });
}

const exitOf = (child) =>
  child.exitCode !== null || child.signalCode !== null
    ? Promise.resolve({ code: child.exitCode, signal: child.signalCode })
    : new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));

/**
 * Starts the service over `data` (a fresh folder when not given) and resolves once it answers
 * HTTP. `stop(signal)` resolves to how it ended: {code, signal}.
 */
export async function startService({ data, openEnrolment = false, timeoutMs = 15000 } = {}) {
  const folder = data ?? (await newDataFolder());
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const args = ['--data', folder, '--listen', `127.0.0.1:${port}`, '--public-url', url];
  if (openEnrolment) args.push('--open-enrolment');
  const child = spawn(serviceExecutable, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (d) => {
    log += d;
  });
  const spawned = new Promise((resolve, reject) => {
    child.once('spawn', resolve);
    child.once('error', reject);
  });
  await spawned;
  const ended = exitOf(child);
  // Up once it answers anything: an unauthenticated call is refused with 401.
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const answered = await request(url, 'GET', '/v1/requests/probe', { timeoutMs: 2000 }).then(
      () => true,
      () => false,
    );
    if (answered) break;
    if (child.exitCode !== null || child.signalCode !== null || Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`the signing service did not start (${serviceExecutable}):\n${log}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return {
    url,
    port,
    data: folder,
    pid: child.pid,
    log: () => log,
    ended,
    async stop(signal = 'SIGTERM') {
      if (child.exitCode === null && child.signalCode === null) child.kill(signal);
      return ended;
    },
  };
}

/** The service's resident memory in KiB, from /proc (read at once, so a sample is of now). */
export function residentKiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const match = /^VmRSS:\s+(\d+)\s+kB/m.exec(status);
  if (!match) throw new Error(`no VmRSS for process ${pid}`);
  return Number(match[1]);
}

/** What the desktop program sends for a quote: a few lines, Chinese text. */
export function quotePayload(n = 1) {
  const items = [
    ['調光捲簾', '寬 182 × 高 165 cm，米白', '組', 1, 6800],
    ['遮光布簾', '寬 240 × 高 260 cm，雙開打摺，深灰', '組', 2, 9400],
    ['鋁百葉', '寬 90 × 高 120 cm，25 mm 葉片', '組', 3, 2600],
    ['安裝工資', '含舊軌道拆除', '式', 1, 1500],
  ].map(([name, spec, unit, quantity, unitPrice]) => ({
    name,
    spec,
    unit,
    quantity,
    unitPrice,
    lineTotal: quantity * unitPrice,
  }));
  const subtotal = items.reduce((sum, item) => sum + item.lineTotal, 0);
  const taxAmount = Math.round(subtotal * 0.05);
  const number = String(n).padStart(4, '0');
  return {
    company: {
      name: '沃莎設計',
      phone: '02-2345-6789',
      address: '台北市大安區復興南路一段 100 號',
      taxId: '12345678',
      bankInfo: '玉山銀行 復興分行 0123-456-789012',
    },
    customerName: '王小姐',
    caseId: `VSC-20260910-${number}`,
    quote: {
      number: `Q-20260912-${number}`,
      title: '客廳與主臥窗簾',
      paymentTerms: '簽約付訂金 50%，安裝完成後付清餘款',
      notes: '報價含安裝，不含舊窗簾清運。',
      discount: 0,
      taxRateBasisPoints: 500,
      subtotal,
      taxAmount,
      total: subtotal + taxAmount,
      validUntil: '2026-09-26',
      items,
    },
    terms: ['我已確認報價內容', '我同意付款條件', '我同意以電子簽名簽署本報價單'],
  };
}
