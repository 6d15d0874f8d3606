// The online actions of the quotes tab, through the real case editor and a real signing service
// on 127.0.0.1 (jsdom has no fetch of its own; Node's is used, as in the other tests of the page).
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { CaseEditor } from '../../../casework/editor/CaseEditor';
import { renderInFolder } from '../../../casework/testing';
import type { CaseRecord } from '../../../core/records';
import { CaseRepository } from '../../../core/repository';
import { pngBytes } from '../../../e2e/fixtures/images.mjs';
import {
  type SigningService,
  startSigningService,
} from '../../../e2e/fixtures/signing-service.mjs';
import type { WatchedStorage } from '../../../state/testing';
import { newQuoteItem } from '../../new-quote';
import { consentTerms, type Quote, type SignRequestStatus } from '../../quote';
import { computeQuoteTotals } from '../../totals';

const caseId = 'VSC-20260910-0001';
const casePath = `cases/${caseId}_王小姐/case.json`;
const number = `${caseId}-Q1`;
const apiKey = 'test-key-of-the-folder';
const png = new Uint8Array(pngBytes(30, 12, { alpha: true }));
const pngDataUrl = `data:image/png;base64,${Buffer.from(png).toString('base64')}`;

let service: SigningService;
let prompt: ReturnType<typeof vi.fn>;
let confirm: ReturnType<typeof vi.fn>;
let copied: string[];

beforeEach(async () => {
  service = await startSigningService({ apiKey });
  prompt = vi.fn(() => null);
  confirm = vi.fn(() => true);
  vi.stubGlobal('prompt', prompt);
  vi.stubGlobal('confirm', confirm);
  copied = [];
  Object.defineProperty(navigator, 'clipboard', {
    configurable: true,
    value: { writeText: async (text: string) => void copied.push(text) },
  });
});

afterEach(async () => {
  vi.unstubAllGlobals();
  window.history.replaceState(null, '', '/');
  await service.close();
});

const quote = (fields: Partial<Quote> = {}): Quote =>
  computeQuoteTotals({
    id: 'q1',
    number,
    title: '客廳窗簾',
    status: 'draft',
    items: [newQuoteItem({ id: 'line-1', name: '安裝費', unitPrice: 2000 })],
    discount: 0,
    taxRateBasisPoints: 500,
    subtotal: 0,
    taxAmount: 0,
    total: 0,
    validUntil: '2026-09-24',
    paymentTerms: '',
    notes: '',
    signature: null,
    createdAt: '2026-09-10T02:00:00.000Z',
    updatedAt: '2026-09-10T02:00:00.000Z',
    ...fields,
  });

const pendingLink = (status: SignRequestStatus = 'pending') => ({
  signRequest: {
    id: 'req-7',
    url: 'https://sign.example.test/s/req-7',
    expiresAt: '2026-09-24T02:00:00.000Z',
    status,
    createdAt: '2026-09-10T03:00:00.000Z',
  },
});

async function openTab(quotes: Quote[], fields: Partial<CaseRecord> = {}) {
  window.history.replaceState(null, '', '/?tab=報價');
  const opened = await renderInFolder(<CaseEditor caseId={caseId} onBack={() => {}} />, {
    cases: [{ title: '王宅', quotes, quotedAmount: 1, ...fields }],
    prepare: async (storage) => {
      const repo = new CaseRepository(storage);
      const settings = await repo.loadSettings();
      if (!settings) throw new Error('the folder has no settings');
      await repo.saveSettings({ ...settings, signing: { serviceUrl: `${service.url}/`, apiKey } });
    },
  });
  await screen.findByRole('table', { name: '報價表' });
  return opened;
}

const storedCase = async (storage: WatchedStorage): Promise<CaseRecord> =>
  JSON.parse((await storage.readText(casePath)) ?? 'null');
const storedQuote = async (storage: WatchedStorage) => (await storedCase(storage)).quotes?.[0];
const row = () => {
  const cell = within(screen.getByRole('table', { name: '報價表' })).getByText(number);
  return cell.closest('tr') as HTMLElement;
};
const button = (name: string) => within(row()).getByRole('button', { name });
// Looked up afresh each time: the notice list is drawn anew when the folder reloads after a save.
const findNotice = (text: string) =>
  screen.findByText(text, { selector: '[aria-label="notices"] > li' });

describe('creating a link', () => {
  test('posts the quote, stores the request as pending and hands out the link', async () => {
    const { storage } = await openTab([quote()]);
    fireEvent.click(button('產生 LINE 簽署連結'));

    await waitFor(() => expect(prompt).toHaveBeenCalled());
    const url = `${service.url}/s/req-1`;
    expect(prompt).toHaveBeenCalledWith('簽署連結已建立並複製，請貼到 LINE 傳給客戶：', url);
    expect(copied).toEqual([url]);
    const stored = await storedQuote(storage);
    expect(stored?.status).toBe('sent');
    expect(stored?.signRequest).toEqual({
      id: 'req-1',
      url,
      expiresAt: '2026-09-24T02:00:00.000Z',
      status: 'pending',
      createdAt: expect.stringMatching(/Z$/),
    });
    const sent = JSON.parse(service.requests.find((r) => r.method === 'POST')?.body ?? '');
    expect(sent).toMatchObject({ customerName: '王小姐', caseId, quote: { number } });
    expect(await within(row()).findByRole('button', { name: '檢查簽署狀態' })).toBeEnabled();
  });

  test('one call at a time: the buttons stay disabled until the service answers', async () => {
    let answer = () => {};
    service.replyOnce((_req, _res, { send }) => {
      answer = () =>
        send(201, { id: 'req-5', url: 'https://sign.example.test/s/5', expiresAt: '' });
    });
    const { storage } = await openTab([quote()]);
    fireEvent.click(button('產生 LINE 簽署連結'));
    await waitFor(() => expect(button('產生 LINE 簽署連結')).toBeDisabled());
    fireEvent.click(button('產生 LINE 簽署連結'));
    await waitFor(() => expect(service.requests.some((r) => r.method === 'POST')).toBe(true));
    answer();

    await waitFor(() => expect(prompt).toHaveBeenCalledTimes(1));
    expect((await storedQuote(storage))?.signRequest?.id).toBe('req-5');
    expect(service.requests.filter((r) => r.method === 'POST')).toHaveLength(1);
  });

  test.each<[string, Parameters<SigningService['replyOnce']>[0], string]>([
    [
      'a refused key',
      (_req, _res, { send }) => send(401, { error: 'unauthorized' }),
      '簽署服務拒絕金鑰',
    ],
    ['a reply without a link', (_req, _res, { send }) => send(200, {}), '無法建立簽署連結'],
    ['a dropped connection', (req) => req.socket.destroy(), '無法連線到簽署服務（fetch failed）'],
  ])('%s: an error notice, nothing stored, no prompt', async (_, reply, message) => {
    service.replyOnce(reply);
    const { storage } = await openTab([quote()]);
    fireEvent.click(button('產生 LINE 簽署連結'));

    expect(await findNotice(message)).toBeInTheDocument();
    expect(storage.changes).toEqual([]);
    expect(prompt).not.toHaveBeenCalled();
    expect(button('產生 LINE 簽署連結')).toBeEnabled();
  });
});

describe('checking a link', () => {
  const signed = (fields: Record<string, unknown> = {}) => ({
    imageDataUrl: pngDataUrl,
    signerName: '王/小姐',
    signedAt: '2026-09-12T06:30:00.000Z',
    acceptedTerms: [...consentTerms],
    ...fields,
  });

  test('signed: the picture is stored, the quote accepted and its total becomes the amount', async () => {
    const { storage } = await openTab([
      quote({ status: 'sent', ...pendingLink() }),
      quote({ id: 'q2', number: `${caseId}-Q2` }),
    ]);
    service.signRequests.set('req-7', { status: 'pending', payload: '' });
    service.markSigned('req-7', signed());
    fireEvent.click(button('檢查簽署狀態'));

    // The platform's own form; Testing Library reads its thin space as a plain one.
    const when = new Date('2026-09-12T06:30:00.000Z').toLocaleString('zh-TW').replace(/\s/g, ' ');
    expect(await findNotice(`${number} 客戶已於 ${when} 線上簽署`)).toBeInTheDocument();
    const picture = `attachments/${number}_線上簽名_王_小姐.png`;
    expect(await storage.readBytes(`cases/${caseId}_王小姐/${picture}`)).toEqual(png);
    const stored = await storedCase(storage);
    const accepted = stored.quotes?.[0];
    expect(accepted).toMatchObject({
      status: 'accepted',
      signature: {
        method: 'line',
        signerName: '王/小姐',
        signedAt: '2026-09-12T06:30:00.000Z',
        imagePath: picture,
        acceptedTerms: consentTerms,
      },
      signRequest: { id: 'req-7', status: 'signed' },
    });
    expect(stored.quotedAmount).toBe(accepted?.total);
    expect(stored.attachments).toEqual([
      expect.objectContaining({
        relativePath: picture,
        mimeType: 'image/png',
        size: png.length,
        note: `${number} 線上簽名`,
      }),
    ]);
    expect(service.requests.at(-1)).toMatchObject({ method: 'GET', path: '/v1/requests/req-7' });
  });

  test('a void quote whose link is still pending becomes accepted when signed', async () => {
    const { storage } = await openTab([quote({ status: 'void', ...pendingLink() })]);
    service.signRequests.set('req-7', { status: 'signed', payload: '', signature: signed() });
    fireEvent.click(button('檢查簽署狀態'));
    await waitFor(async () => expect((await storedQuote(storage))?.status).toBe('accepted'));
  });

  test.each<[string, string, string, boolean]>([
    ['pending', 'pending', '客戶尚未簽署', true],
    ['expired', 'expired', '簽署連結已過期，請重新產生', false],
    ['revoked', 'revoked', '簽署連結已撤銷', false],
    ['closed by a signing in person elsewhere', 'replaced', '已改為當面簽名', false],
    ['an unknown status', 'archived', 'archived', false],
    ['signed without a signature', 'signed', 'signed', false],
  ])('%s: the status is stored and told', async (_, status, message, stillPending) => {
    const { storage } = await openTab([quote({ status: 'sent', ...pendingLink() })]);
    service.signRequests.set('req-7', { status, payload: '' });
    fireEvent.click(button('檢查簽署狀態'));

    expect(await findNotice(message)).toBeInTheDocument();
    const stored = await storedQuote(storage);
    expect(stored?.status).toBe('sent');
    expect(stored?.signRequest?.status).toBe(status);
    await waitFor(() =>
      expect(within(row()).queryByRole('button', { name: '產生 LINE 簽署連結' }) === null).toBe(
        stillPending,
      ),
    );
  });

  test.each<[string, Record<string, unknown>]>([
    ['a JPEG', signed({ imageDataUrl: 'data:image/jpeg;base64,/9j/4AAQSkZJRg==' })],
    ['bytes that are no PNG', signed({ imageDataUrl: 'data:image/png;base64,PHN2Zz48L3N2Zz4=' })],
    ['an address', signed({ imageDataUrl: 'https://evil.example/a.png' })],
  ])('a signature picture that is %s is refused and nothing is written', async (_, signature) => {
    const { storage } = await openTab([quote({ status: 'sent', ...pendingLink() })]);
    service.signRequests.set('req-7', { status: 'signed', payload: '', signature });
    fireEvent.click(button('檢查簽署狀態'));

    expect(await findNotice('簽署服務錯誤（回傳的簽名圖無效）')).toBeInTheDocument();
    expect(storage.changes).toEqual([]);
    expect(button('檢查簽署狀態')).toBeEnabled();
  });

  test.each<[string, Parameters<SigningService['replyOnce']>[0], string]>([
    [
      'an unknown request',
      (_req, _res, { send }) => send(404, { error: 'not_found' }),
      '找不到簽署請求',
    ],
    [
      'a reply without a status',
      (_req, _res, { send }) => send(200, { ok: true }),
      '無法查詢簽署狀態',
    ],
  ])('%s: an error notice and nothing stored', async (_, reply, message) => {
    service.replyOnce(reply);
    const { storage } = await openTab([quote({ status: 'sent', ...pendingLink() })]);
    fireEvent.click(button('檢查簽署狀態'));
    expect(await findNotice(message)).toBeInTheDocument();
    expect(storage.changes).toEqual([]);
  });
});

describe('copying and revoking', () => {
  test('copying puts the stored link on the clipboard and in a prompt', async () => {
    await openTab([quote({ status: 'sent', ...pendingLink() })]);
    fireEvent.click(button('複製連結'));
    await waitFor(() =>
      expect(prompt).toHaveBeenCalledWith('簽署連結：', 'https://sign.example.test/s/req-7'),
    );
    expect(copied).toEqual(['https://sign.example.test/s/req-7']);
  });

  test('revoking asks first; declined, nothing is sent', async () => {
    confirm.mockReturnValue(false);
    const { storage } = await openTab([quote({ status: 'sent', ...pendingLink() })]);
    fireEvent.click(button('撤銷連結'));
    expect(confirm).toHaveBeenCalledWith('撤銷後客戶打開連結會看到「連結已撤銷」。確定？');
    expect(service.requests).toEqual([]);
    expect(storage.changes).toEqual([]);
  });

  test('revoking deletes the request and stores it as revoked', async () => {
    const { storage } = await openTab([quote({ status: 'sent', ...pendingLink() })]);
    service.signRequests.set('req-7', { status: 'pending', payload: '' });
    fireEvent.click(button('撤銷連結'));

    expect(await findNotice('已撤銷簽署連結')).toBeInTheDocument();
    expect((await storedQuote(storage))?.signRequest?.status).toBe('revoked');
    expect(service.requests.at(-1)).toMatchObject({ method: 'DELETE', path: '/v1/requests/req-7' });
    expect(await within(row()).findByRole('button', { name: '產生 LINE 簽署連結' })).toBeEnabled();
  });

  test('a customer who signed first: revoking fails with the service message', async () => {
    const { storage } = await openTab([quote({ status: 'sent', ...pendingLink() })]);
    service.signRequests.set('req-7', { status: 'signed', payload: '' });
    fireEvent.click(button('撤銷連結'));
    expect(await findNotice('已簽署，無法撤銷')).toBeInTheDocument();
    expect(storage.changes).toEqual([]);
  });
});
