// @vitest-environment node
// Closing an old link after an in-person signature: against the stand-in service for every kind
// of answer, and against the real one for what the customer then sees.
import { existsSync } from 'node:fs';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import type { SigningSettings } from '../../../core/records';
import { pngBytes } from '../../../e2e/fixtures/images.mjs';
import {
  type SigningService,
  startSigningService,
} from '../../../e2e/fixtures/signing-service.mjs';
import {
  addKey,
  newDataFolder,
  newKey,
  quotePayload,
  type RunningService,
  removeDataFolder,
  request,
  serviceExecutable,
  startService,
} from '../../../e2e/service/harness.mjs';
import { closeLinkSignedInPerson } from './signed-in-person';
import { callSigningService } from './signing-service';

const number = 'VSC-20260910-0001-Q1';
const signedAt = '2026-09-12T03:04:05.000Z';

describe('closeLinkSignedInPerson', () => {
  const apiKey = 'test-key-of-the-folder';
  let service: SigningService;
  let signing: SigningSettings;
  beforeEach(async () => {
    service = await startSigningService({ apiKey });
    signing = { serviceUrl: service.url, apiKey };
  });
  afterEach(() => service.close());

  test('posts the time of signing once, with the key, and has nothing to tell', async () => {
    service.signRequests.set('req-7', { status: 'pending', payload: '' });
    expect(await closeLinkSignedInPerson(signing, number, 'req-7', signedAt)).toBeNull();
    expect(service.requests).toHaveLength(1);
    const [call] = service.requests;
    expect(call).toMatchObject({ method: 'POST', path: '/v1/requests/req-7/signed-in-person' });
    expect(call?.headers.authorization).toBe(`Bearer ${apiKey}`);
    expect(JSON.parse(call?.body ?? '')).toEqual({ signedAt });
    expect(service.signRequests.get('req-7')?.status).toBe('replaced');
  });

  test.each<[string, string, (service: SigningService) => void, string]>([
    [
      'the customer signed online first',
      'info',
      (s) => s.signRequests.set('req-7', { status: 'signed', payload: '' }),
      `${number} 的客戶也已用 LINE 連結線上簽署；案件保留當面簽名，線上簽名不會存入。`,
    ],
    [
      'an unknown request',
      'error',
      () => {},
      `${number} 已簽認，但舊的 LINE 簽署連結未能關閉：找不到簽署請求。客戶若打開舊連結仍可簽署，程式不會再抓回該簽名。`,
    ],
    [
      'a failing service',
      'error',
      (s) => s.replyOnce((_req, _res, { send }) => send(503, {})),
      `${number} 已簽認，但舊的 LINE 簽署連結未能關閉：簽署服務錯誤（503）。客戶若打開舊連結仍可簽署，程式不會再抓回該簽名。`,
    ],
    [
      'a dropped connection',
      'error',
      (s) => s.replyOnce((req) => req.socket.destroy()),
      `${number} 已簽認，但舊的 LINE 簽署連結未能關閉：無法連線到簽署服務（fetch failed）。客戶若打開舊連結仍可簽署，程式不會再抓回該簽名。`,
    ],
  ])('%s: told as %s, never thrown', async (_, kind, prepare, text) => {
    prepare(service);
    expect(await closeLinkSignedInPerson(signing, number, 'req-7', signedAt)).toEqual({
      kind,
      text,
    });
  });
});

// The operation of our own service, from the real program (built by `make build`).
describe.skipIf(!existsSync(serviceExecutable))('against the real service', () => {
  let real: RunningService;
  let admitted: SigningSettings;
  beforeAll(async () => {
    const data = await newDataFolder();
    admitted = { serviceUrl: '', apiKey: newKey() };
    await addKey(data, admitted.apiKey);
    real = await startService({ data });
    admitted.serviceUrl = real.url;
  });
  afterAll(async () => {
    await real?.stop();
    if (real) await removeDataFolder(real.data);
  });

  const createLink = async () => {
    const created = await callSigningService(admitted, '/v1/requests', 'POST', quotePayload());
    return { id: String(created.id), path: new URL(String(created.url)).pathname };
  };

  test('the link closes: the query says replaced, the customer reads the day and cannot sign', async () => {
    const link = await createLink();
    // 01:30 on the 13th in Taiwan.
    const closed = await closeLinkSignedInPerson(
      admitted,
      number,
      link.id,
      '2026-09-12T17:30:00.000Z',
    );
    expect(closed).toBeNull();
    expect(await callSigningService(admitted, `/v1/requests/${link.id}`)).toEqual({
      status: 'replaced',
    });

    const page = await request(real.url, 'GET', link.path);
    expect(page.body).toContain('這份報價已於 2026/09/13 當面簽署完成');
    expect(page.body).not.toContain('<form');
    const signing = await request(real.url, 'POST', link.path, {
      body: {
        signerName: '王小姐',
        acceptedTerms: quotePayload().terms,
        signaturePng: pngBytes(60, 20, { alpha: true }).toString('base64'),
      },
    });
    expect(signing).toEqual({ status: 409, body: { error: 'not_pending', status: 'replaced' } });
  });

  test('a link the customer signed first stays signed', async () => {
    const link = await createLink();
    const signed = await request(real.url, 'POST', link.path, {
      body: {
        signerName: '王小姐',
        acceptedTerms: quotePayload().terms,
        signaturePng: pngBytes(60, 20, { alpha: true }).toString('base64'),
      },
    });
    expect(signed.status).toBe(200);
    expect(await closeLinkSignedInPerson(admitted, number, link.id, signedAt)).toMatchObject({
      kind: 'info',
    });
    expect(await callSigningService(admitted, `/v1/requests/${link.id}`)).toMatchObject({
      status: 'signed',
    });
  });
});
