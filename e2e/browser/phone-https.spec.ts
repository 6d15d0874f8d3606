import { type ChildProcess, execFileSync, spawn } from 'node:child_process';
import { createHash, X509Certificate } from 'node:crypto';
import {
  accessSync,
  constants,
  existsSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { request as httpsRequest } from 'node:https';
import { connect, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { type Browser, chromium, expect, type Page, test } from '@playwright/test';
import { phoneContext } from '../fixtures/phone-context';

// The phone build behind the nginx site the README gives, run by the real nginx over HTTPS, as a
// phone installs it from a shop's server.
const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const dir = resolve(root, 'dist-phone');
const site = resolve(root, 'packaging/phone/nginx-site.conf');

const longCache = 'public, max-age=31536000, immutable';

const server = {
  origin: '',
  temp: '',
  certificate: '',
  nginx: null as ChildProcess | null,
  browser: null as Browser | null,
};

// A program by name on PATH or in the sbin folders, where Debian puts nginx.
function program(name: string, debianPackage: string): string {
  const folders = [...(process.env.PATH ?? '').split(delimiter), '/usr/sbin', '/sbin'];
  for (const folder of folders.filter(Boolean)) {
    const file = join(folder, name);
    try {
      accessSync(file, constants.X_OK);
      return file;
    } catch {}
  }
  throw new Error(
    `${name} is not installed: scripts/setup-deps installs it (Debian package ${debianPackage}).`,
  );
}

// The site's one line that matches, changed; the site must still have it, or what the test runs
// would drift from what the README hands out.
function fillIn(conf: string, line: RegExp, replacement: string): string {
  const found = conf.match(new RegExp(line.source, 'gm')) ?? [];
  if (found.length !== 1) {
    throw new Error(`${site} should have one line like ${line}, has ${found.length}`);
  }
  return conf.replace(new RegExp(line.source, 'm'), replacement);
}

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.on('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address();
      probe.close(() => (typeof address === 'object' && address ? done(address.port) : fail()));
    });
  });
}

function answers(port: number): Promise<boolean> {
  return new Promise((done) => {
    const socket = connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      done(true);
    });
    socket.once('error', () => done(false));
  });
}

// Straight from nginx, trusting only the certificate made for this run.
function get(path: string, headers: Record<string, string> = {}) {
  return new Promise<{ status: number; headers: Record<string, string>; body: Buffer }>(
    (done, fail) => {
      const request = httpsRequest(
        new URL(path, server.origin),
        { ca: server.certificate, headers },
        (response) => {
          const chunks: Buffer[] = [];
          response.on('data', (chunk: Buffer) => chunks.push(chunk));
          response.on('end', () =>
            done({
              status: response.statusCode ?? 0,
              headers: Object.fromEntries(
                Object.entries(response.headers).map(([name, value]) => [name, String(value)]),
              ),
              body: Buffer.concat(chunks),
            }),
          );
        },
      );
      request.on('error', fail);
      request.end();
    },
  );
}

test.beforeAll(async ({ launchOptions }) => {
  if (!existsSync(join(dir, 'index.html')) || !existsSync(join(dir, 'sw.js'))) {
    throw new Error('dist-phone/ is missing: run `npm run build:phone` (or `make mobile`) first.');
  }
  const nginx = program('nginx', 'nginx');
  const openssl = program('openssl', 'openssl');
  const temp = mkdtempSync(join(tmpdir(), 'vossara-phone-https-'));
  server.temp = temp;

  execFileSync(
    openssl,
    [
      'req',
      '-x509',
      '-newkey',
      'ec',
      '-pkeyopt',
      'ec_paramgen_curve:prime256v1',
      '-nodes',
      '-days',
      '1',
      '-subj',
      '/CN=127.0.0.1',
      '-addext',
      'subjectAltName=IP:127.0.0.1',
      '-keyout',
      join(temp, 'key.pem'),
      '-out',
      join(temp, 'cert.pem'),
    ],
    { stdio: 'pipe' },
  );
  server.certificate = readFileSync(join(temp, 'cert.pem'), 'utf8');

  const port = await freePort();
  server.origin = `https://127.0.0.1:${port}/`;
  let conf = readFileSync(site, 'utf8');
  conf = fillIn(conf, /^\s*listen\s+443\s+ssl;/, `    listen 127.0.0.1:${port} ssl;`);
  conf = fillIn(conf, /^\s*server_name\s+\S+;/, '    server_name 127.0.0.1;');
  conf = fillIn(conf, /^\s*ssl_certificate\s+\S+;/, `    ssl_certificate ${temp}/cert.pem;`);
  conf = fillIn(conf, /^\s*ssl_certificate_key\s+\S+;/, `    ssl_certificate_key ${temp}/key.pem;`);
  conf = fillIn(conf, /^\s*root\s+\S+;/, `    root ${dir};`);
  writeFileSync(join(temp, 'site.conf'), conf);

  // Everything nginx writes stays in the temporary folder. Run by root, its workers would
  // otherwise become nobody, who may not read the build.
  const temps = ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'];
  writeFileSync(
    join(temp, 'nginx.conf'),
    [
      process.getuid?.() === 0 ? 'user root;' : '',
      'daemon off;',
      'worker_processes 1;',
      `pid ${temp}/nginx.pid;`,
      `error_log ${temp}/error.log warn;`,
      'events { worker_connections 64; }',
      'http {',
      '    include /etc/nginx/mime.types;',
      '    default_type application/octet-stream;',
      `    access_log ${temp}/access.log;`,
      ...temps.map((kind) => `    ${kind}_temp_path ${temp}/${kind};`),
      `    include ${temp}/site.conf;`,
      '}',
      '',
    ].join('\n'),
  );
  const args = ['-p', temp, '-c', join(temp, 'nginx.conf'), '-e', join(temp, 'error.log')];
  try {
    execFileSync(nginx, [...args, '-t'], { stdio: 'pipe' });
  } catch (error) {
    throw new Error(`nginx rejects the site: ${(error as { stderr?: Buffer }).stderr}`);
  }

  const child = spawn(nginx, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  server.nginx = child;
  let stderr = '';
  child.stderr?.on('data', (chunk: Buffer) => {
    stderr += chunk.toString();
  });
  const exited = new Promise<never>((_, fail) =>
    child.once('exit', (code) => {
      const log = existsSync(join(temp, 'error.log'))
        ? readFileSync(join(temp, 'error.log'), 'utf8')
        : '';
      fail(new Error(`nginx stopped (${code}): ${stderr}${log}`));
    }),
  );
  exited.catch(() => undefined);
  await Promise.race([exited, expect.poll(() => answers(port), { timeout: 10_000 }).toBe(true)]);

  // Chromium trusts this one certificate by its public key, so the page is a secure context as
  // on a phone, and nothing else about certificates is relaxed.
  const spki = createHash('sha256')
    .update(
      new X509Certificate(server.certificate).publicKey.export({ type: 'spki', format: 'der' }),
    )
    .digest('base64');
  server.browser = await chromium.launch({
    ...launchOptions,
    args: [...(launchOptions.args ?? []), `--ignore-certificate-errors-spki-list=${spki}`],
  });
});

test.afterAll(async () => {
  await server.browser?.close();
  const nginx = server.nginx;
  if (nginx && nginx.exitCode === null && nginx.signalCode === null) {
    const stopped = new Promise((done) => nginx.once('exit', done));
    // QUIT: workers finish what they serve and every process of nginx leaves.
    nginx.kill('SIGQUIT');
    await stopped;
  }
  if (server.temp) rmSync(server.temp, { recursive: true, force: true });
});

const heading = (page: Page) => page.getByRole('heading', { level: 1, name: '案匣' });

test('nginx serves each file of the phone build with the caching and type a phone needs', async () => {
  const index = readFileSync(join(dir, 'index.html'));
  for (const path of ['', 'index.html']) {
    const response = await get(path);
    expect(response.status, path).toBe(200);
    expect(response.headers['content-type']).toMatch(/^text\/html/);
    expect(response.headers['cache-control'], path).toBe('no-cache');
    expect(response.headers['content-security-policy']).toBe("frame-ancestors 'none'");
    expect(response.body.equals(index)).toBe(true);
  }

  const worker = await get('sw.js');
  expect(worker.status).toBe(200);
  expect(worker.headers['content-type']).toMatch(/^(application|text)\/javascript/);
  expect(worker.headers['cache-control']).toBe('no-cache');
  expect(worker.headers['content-security-policy']).toBe("frame-ancestors 'none'");

  const assets = readdirSync(join(dir, 'assets'));
  expect(assets.length).toBeGreaterThan(0);
  for (const name of assets) {
    const response = await get(`assets/${name}`);
    expect(response.status, name).toBe(200);
    expect(response.headers['cache-control'], name).toBe(longCache);
    expect(response.body.equals(readFileSync(join(dir, 'assets', name))), name).toBe(true);
  }
  // Scripts, styles and the manifest go compressed to a phone on a slow line.
  const compressible = [
    ...assets.filter((name) => /\.(js|css)$/.test(name)).map((name) => `assets/${name}`),
    'manifest.webmanifest',
  ];
  expect(compressible.length).toBeGreaterThan(2);
  for (const path of compressible) {
    const compressed = await get(path, { 'accept-encoding': 'gzip' });
    expect(compressed.headers['content-encoding'], path).toBe('gzip');
  }

  const manifest = await get('manifest.webmanifest');
  expect(manifest.status).toBe(200);
  expect(manifest.headers['content-type']).toBe('application/manifest+json');
  expect(manifest.headers['cache-control']).toBe('no-cache');
  expect(JSON.parse(manifest.body.toString('utf8'))).toMatchObject({ name: '案匣' });

  // Any other address opens the app, which is never kept stale.
  const elsewhere = await get('no-such-page?view=measure');
  expect(elsewhere.status).toBe(200);
  expect(elsewhere.headers['cache-control']).toBe('no-cache');
  expect(elsewhere.headers['content-security-policy']).toBe("frame-ancestors 'none'");
  expect(elsewhere.body.equals(index)).toBe(true);

  // A hashed file that is not there is an error, and not one kept for a year.
  const missing = await get('assets/index-00000000.js');
  expect(missing.status).toBe(404);
  expect(missing.headers['cache-control']).toBeUndefined();
  expect(missing.headers['content-security-policy']).toBe("frame-ancestors 'none'");
});

test('over HTTPS a phone installs the app and starts it with no network', async () => {
  if (!server.browser) throw new Error('no browser');
  const { context, problems } = await phoneContext(server.browser);
  const page = await context.newPage();
  const response = await page.goto(server.origin);
  expect(response?.status()).toBe(200);
  await expect(heading(page)).toBeVisible();
  expect(await page.evaluate(() => window.isSecureContext)).toBe(true);

  await expect
    .poll(
      () =>
        page.evaluate(async () => {
          const registration = await navigator.serviceWorker.getRegistration();
          return registration?.active?.state ?? null;
        }),
      { timeout: 20_000 },
    )
    .toBe('activated');

  await context.setOffline(true);
  await page.reload();
  await expect(heading(page)).toBeVisible();
  expect(await page.evaluate(() => navigator.serviceWorker.controller !== null)).toBe(true);
  expect(problems).toEqual([]);
  await context.close();
});
