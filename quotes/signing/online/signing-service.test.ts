// @vitest-environment node
// Node's own fetch against a real server: jsdom adds nothing here, and the client must work with
// the platform's fetch as it is, not with a stand-in.
import { existsSync } from 'node:fs';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import type { QuoteDefaults, SigningSettings } from '../../../core/records';
import { pngBytes } from '../../../e2e/fixtures/images.mjs';
import {
  type SigningService,
  startSigningService,
} from '../../../e2e/fixtures/signing-service.mjs';
import {
  addKey,
  newDataFolder,
  newKey,
  type RunningService,
  removeDataFolder,
  request,
  serviceExecutable,
  startService,
} from '../../../e2e/service/harness.mjs';
import { newQuoteItem } from '../../new-quote';
import { consentTerms, type Quote } from '../../quote';
import { computeQuoteTotals } from '../../totals';
import {
  callSigningService,
  insecureServiceMessage,
  invalidSignatureMessage,
  maxSignatureBytes,
  signatureBytes,
  signRequestPayload,
} from './signing-service';

const apiKey = 'k3y-Abc_123-secret-value-of-forty-three-ch';
let service: SigningService;
let signing: SigningSettings;

beforeEach(async () => {
  service = await startSigningService({ apiKey });
  signing = { serviceUrl: service.url, apiKey };
});
afterEach(() => service.close());

const quote = (fields: Partial<Quote> = {}): Quote =>
  computeQuoteTotals({
    id: 'q1',
    number: 'VSC-20260910-0001-Q1',
    title: '客廳窗簾',
    status: 'draft',
    items: [
      newQuoteItem({
        id: 'line-1',
        windowId: 'w1',
        name: '遮光捲簾',
        spec: '180×240cm',
        unit: '才',
        quantity: 2.5,
        unitPrice: 160,
        libraryItemId: 'lib-1',
        libraryPricePending: false,
      }),
    ],
    discount: 100,
    taxRateBasisPoints: 500,
    subtotal: 0,
    taxAmount: 0,
    total: 0,
    validUntil: null,
    paymentTerms: '簽約付 50%',
    notes: '',
    signature: null,
    createdAt: '2026-09-10T02:00:00.000Z',
    updatedAt: '2026-09-10T02:00:00.000Z',
    ...fields,
  });

const defaults: QuoteDefaults = {
  phone: '02-1234-5678',
  address: '台北市',
  taxId: '12345678',
  bankInfo: '台灣銀行 123',
  paymentTerms: '',
  taxRateBasisPoints: 500,
  validDays: 14,
};

describe('callSigningService', () => {
  test('creates, queries and revokes a request, with the key and JSON on every call', async () => {
    const payload = signRequestPayload({ companyName: '沃莎設計' }, 'VSC-1', '王小姐', quote());
    const created = await callSigningService(signing, '/v1/requests', 'POST', payload);
    expect(created).toEqual({
      id: 'req-1',
      url: `${service.url}/s/req-1`,
      expiresAt: '2026-09-24T02:00:00.000Z',
    });
    expect(await callSigningService(signing, '/v1/requests/req-1')).toEqual({ status: 'pending' });
    await callSigningService(signing, '/v1/requests/req-1', 'DELETE');
    expect(await callSigningService(signing, '/v1/requests/req-1')).toEqual({ status: 'revoked' });

    expect(service.requests.map((r) => `${r.method} ${r.path}`)).toEqual([
      'POST /v1/requests',
      'GET /v1/requests/req-1',
      'DELETE /v1/requests/req-1',
      'GET /v1/requests/req-1',
    ]);
    for (const request of service.requests) {
      expect(request.headers.authorization).toBe(`Bearer ${apiKey}`);
      expect(request.headers['content-type']).toBe('application/json');
    }
    expect(JSON.parse(service.requests[0]?.body ?? '')).toEqual(payload);
  });

  test.each([
    ['no slash', '', '/v1/requests'],
    ['one slash', '/', '/v1/requests'],
    ['two slashes: only one goes', '//', '//v1/requests'],
  ])('address with %s', async (_, ending, received) => {
    await callSigningService(
      { ...signing, serviceUrl: service.url + ending },
      '/v1/requests',
      'POST',
      {},
    ).catch(() => {}); // the test service answers 404 for the doubled slash
    expect(service.requests[0]?.path).toBe(received);
  });

  test.each<[string, number, string, string]>([
    ['unauthorized', 401, JSON.stringify({ error: 'unauthorized' }), '簽署服務拒絕金鑰'],
    ['not_found', 404, JSON.stringify({ error: 'not_found' }), '找不到簽署請求'],
    ['already_signed', 409, JSON.stringify({ error: 'already_signed' }), '已簽署，無法撤銷'],
    ['an unknown error', 400, JSON.stringify({ error: 'quota' }), '簽署服務錯誤（400）'],
    ['no error field', 403, JSON.stringify({ message: 'no' }), '簽署服務錯誤（403）'],
    ['a body that is not JSON', 500, '<h1>Internal Server Error</h1>', '簽署服務錯誤（500）'],
    ['an empty body', 502, '', '簽署服務錯誤（502）'],
    [
      'an error that is not text',
      418,
      JSON.stringify({ error: ['unauthorized'] }),
      '簽署服務錯誤（418）',
    ],
    ['a redirect', 302, '{}', '簽署服務錯誤（302）'],
  ])('a reply with %s fails with its message', async (_, status, body, message) => {
    service.replyOnce((_req, res, { cors }) => {
      res.writeHead(status, { ...cors, 'content-type': 'text/html' });
      res.end(body);
    });
    await expect(callSigningService(signing, '/v1/requests/req-9')).rejects.toMatchObject({
      message,
    });
  });

  test('a wrong key is refused by the service', async () => {
    await expect(
      callSigningService({ ...signing, apiKey: 'other' }, '/v1/requests', 'POST', {}),
    ).rejects.toThrow('簽署服務拒絕金鑰');
  });

  test('a successful reply that is not JSON reads as an empty object', async () => {
    service.replyOnce((_req, res, { cors }) => {
      res.writeHead(200, cors);
      res.end('ok');
    });
    expect(await callSigningService(signing, '/v1/requests/req-1', 'DELETE')).toEqual({});
  });

  test('a dropped connection is told with the web client’s message, never the key', async () => {
    service.replyOnce((req) => req.socket.destroy());
    const own = await fetch(`${service.url}/v1/requests`).then(
      () => 'answered',
      (error: Error) => error.message,
    );
    service.replyOnce((req) => req.socket.destroy());
    const failure = await callSigningService(signing, '/v1/requests', 'POST', {}).catch(
      (error: Error) => error,
    );
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(`無法連線到簽署服務（${own}）`);
    expect(String(failure)).not.toContain(apiKey);
    expect(JSON.stringify(failure)).not.toContain(apiKey);
  });

  test('nothing listening: the connection failure is reported without the key', async () => {
    const port = new URL(service.url).port;
    await service.close();
    const failure = await callSigningService(
      { ...signing, serviceUrl: `http://127.0.0.1:${port}` },
      '/v1/requests',
    ).catch((error: Error) => error);
    expect((failure as Error).message).toMatch(/^無法連線到簽署服務（.+）$/);
    expect(String(failure)).not.toContain(apiKey);
    service = await startSigningService();
  });

  test.each([
    ['plain http to another computer', 'http://192.0.2.2:8787', true],
    ['an address that is no address', 'sign.example.com', true],
    ['https', 'https://127.0.0.1:1', false],
    ['plain http to this computer by name', 'http://localhost:1', false],
  ])('%s: refused before the key leaves = %s', async (_, serviceUrl, refused) => {
    const failure = await callSigningService({ serviceUrl, apiKey }, '/v1/requests').catch(
      (error: Error) => error,
    );
    expect((failure as Error).message === insecureServiceMessage).toBe(refused);
    expect(String(failure)).not.toContain(apiKey);
  });
});

// The service's own refusals, from the real program (built by `make build`): the client must read
// them as the service words them, not only as the stand-in above does.
describe.skipIf(!existsSync(serviceExecutable))(
  'callSigningService against the real service',
  () => {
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

    const createRequest = () =>
      callSigningService(
        admitted,
        '/v1/requests',
        'POST',
        signRequestPayload({ companyName: '沃莎設計' }, 'VSC-1', '王小姐', quote()),
      );

    test.each<[string, () => Promise<unknown>, string]>([
      [
        'a key the service never admitted (401)',
        () => callSigningService({ ...admitted, apiKey: newKey() }, '/v1/requests', 'POST', {}),
        '簽署服務拒絕金鑰',
      ],
      [
        'a request it does not know (404)',
        () => callSigningService(admitted, '/v1/requests/no-such-request'),
        '找不到簽署請求',
      ],
      [
        'revoking a request the customer has signed (409)',
        async () => {
          const created = await createRequest();
          const signed = await request(real.url, 'POST', new URL(String(created.url)).pathname, {
            body: {
              signerName: '王小姐',
              acceptedTerms: consentTerms,
              signaturePng: pngBytes(60, 20, { alpha: true }).toString('base64'),
            },
          });
          expect(signed.status).toBe(200);
          return callSigningService(admitted, `/v1/requests/${created.id}`, 'DELETE');
        },
        '已簽署，無法撤銷',
      ],
    ])('%s fails with its message', async (_, call, message) => {
      await expect(call()).rejects.toMatchObject({ message });
    });
  },
);

describe('signRequestPayload', () => {
  test('sends its keys in the documented order; lines keep only what the customer sees', async () => {
    const payload = signRequestPayload(
      { companyName: '沃莎設計', quoteDefaults: defaults },
      'VSC-20260910-0001',
      '王小姐',
      quote({ validUntil: '2026-09-24' }),
    );
    await callSigningService(signing, '/v1/requests', 'POST', payload);
    const sent = JSON.parse(service.requests[0]?.body ?? '');
    expect(Object.keys(sent)).toEqual(['company', 'customerName', 'caseId', 'quote', 'terms']);
    expect(Object.keys(sent.company)).toEqual(['name', 'phone', 'address', 'taxId', 'bankInfo']);
    expect(Object.keys(sent.quote)).toEqual([
      'number',
      'title',
      'items',
      'discount',
      'taxRateBasisPoints',
      'subtotal',
      'taxAmount',
      'total',
      'validUntil',
      'paymentTerms',
      'notes',
    ]);
    expect(Object.keys(sent.quote.items[0])).toEqual([
      'name',
      'spec',
      'unit',
      'quantity',
      'unitPrice',
      'lineTotal',
    ]);
    expect(sent).toMatchObject({
      company: { name: '沃莎設計', phone: '02-1234-5678', bankInfo: '台灣銀行 123' },
      customerName: '王小姐',
      caseId: 'VSC-20260910-0001',
      quote: {
        number: 'VSC-20260910-0001-Q1',
        items: [{ name: '遮光捲簾', quantity: 2.5, unitPrice: 160, lineTotal: 400 }],
        discount: 100,
        subtotal: 400,
        validUntil: '2026-09-24',
      },
      terms: consentTerms,
    });
    expect(sent.quote.total).toBe(quote().total);
  });

  test('without stored quote defaults the company is only its name; no validity date is null', () => {
    const payload = signRequestPayload({ companyName: '沃莎設計' }, 'VSC-1', '', quote());
    expect(payload.company).toEqual({ name: '沃莎設計' });
    expect(payload.customerName).toBe('');
    expect(payload.quote.validUntil).toBeNull();
  });
});

describe('signatureBytes', () => {
  const png = new Uint8Array(pngBytes(40, 20, { alpha: true }));
  const base64 = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64');

  test('a PNG data URL gives back its bytes', () => {
    expect(signatureBytes(`data:image/png;base64,${base64(png)}`)).toEqual(png);
  });

  const big = new Uint8Array(maxSignatureBytes);
  big.set(png.subarray(0, 8));
  test.each<[string, unknown]>([
    ['not text', 42],
    ['an address, not data', 'https://evil.example/sig.png'],
    ['another picture type', `data:image/svg+xml;base64,${base64(png)}`],
    ['text that is not base64', 'data:image/png;base64,%%%not base64%%%'],
    [
      'bytes that are not a PNG',
      `data:image/png;base64,${base64(new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8, 9]))}`,
    ],
    ['nothing after the signature', `data:image/png;base64,${base64(png.subarray(0, 8))}`],
    ['a PNG of 2 MB', `data:image/png;base64,${base64(big)}`],
    ['far too much text', `data:image/png;base64,${'A'.repeat(4 * maxSignatureBytes)}`],
  ])('refuses %s', (_, dataUrl) => {
    expect(() => signatureBytes(dataUrl)).toThrow(invalidSignatureMessage);
  });
});
