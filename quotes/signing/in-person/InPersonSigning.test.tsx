import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { CaseEditor } from '../../../casework/editor/CaseEditor';
import { renderInFolder } from '../../../casework/testing';
import { newCaseRecord } from '../../../core/builders';
import type { CaseRecord, SignRequestStatus } from '../../../core/records';
import { CaseRepository } from '../../../core/repository';
import { pngBytes } from '../../../e2e/fixtures/images.mjs';
import {
  type SigningService,
  startSigningService,
} from '../../../e2e/fixtures/signing-service.mjs';
import type { WatchedStorage } from '../../../state/testing';
import { newQuote, newQuoteItem } from '../../new-quote';
import { builtInQuoteDefaults, consentTerms, type Quote } from '../../quote';
import { earlierAttachment } from '../../testing';
import { computeQuoteTotals } from '../../totals';

const caseId = 'VSC-20260910-0001';
const folder = `${caseId}_王小姐`;
const inCase = (path: string) => `cases/${folder}/${path}`;
const pictureBytes = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3, 4]);

function quoteOf(number: number, unitPrice: number): Quote {
  const record = newCaseRecord({ id: caseId, customerId: 'c', title: '王宅' });
  const made = new Date('2026-09-10T02:00:00.000Z');
  return computeQuoteTotals({
    ...newQuote({ ...record, quotes: [] }, builtInQuoteDefaults, true, made),
    id: `q${number}`,
    number: `${caseId}-Q${number}`,
    title: `報價 ${number}`,
    items: [newQuoteItem({ name: '遮光捲簾', unitPrice })],
  });
}

// Q1 (10,500 with tax) is signed while Q2 (21,000) comes after it.
const quotes = [quoteOf(1, 10_000), quoteOf(2, 20_000)];
const earlier = earlierAttachment;

// jsdom draws nothing; the web view's PNG encoder is stood in for by fixed bytes.
beforeEach(() => {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  vi.spyOn(HTMLCanvasElement.prototype, 'toBlob').mockImplementation((callback) => {
    setTimeout(() => callback(new Blob([pictureBytes], { type: 'image/png' })), 0);
  });
});
afterEach(() => {
  vi.restoreAllMocks();
});

async function openQuotes(
  prepare?: (storage: WatchedStorage) => Promise<void>,
  caseQuotes: Quote[] = quotes,
) {
  window.history.replaceState(null, '', '/?tab=報價');
  return renderInFolder(<CaseEditor caseId={caseId} onBack={() => {}} />, {
    cases: [{ title: '王宅', quotes: caseQuotes, quotedAmount: 21_000, attachments: [earlier] }],
    prepare,
  });
}

async function storedCase(storage: WatchedStorage): Promise<CaseRecord> {
  return JSON.parse((await storage.readText(inCase('case.json'))) ?? 'null');
}

const notices = () => within(screen.getByRole('list', { name: 'notices' }));
const quoteRow = (number: number) =>
  within(screen.getByRole('table', { name: '報價表' })).getByRole('row', {
    name: new RegExp(`${caseId}-Q${number}`),
  });

async function signQ1(name: string) {
  fireEvent.click(within(quoteRow(1)).getByRole('button', { name: '當面簽名' }));
  const dialog = await screen.findByRole('dialog', { name: `${caseId}-Q1 當面簽名` });
  fireEvent.change(within(dialog).getByLabelText('簽署人姓名'), { target: { value: name } });
  for (const term of consentTerms)
    fireEvent.click(within(dialog).getByRole('checkbox', { name: term }));
  const pad = within(dialog).getByLabelText('簽名板');
  fireEvent.pointerDown(pad, { pointerId: 1, pointerType: 'touch', clientX: 10, clientY: 10 });
  fireEvent.pointerMove(pad, { pointerId: 1, pointerType: 'touch', clientX: 80, clientY: 40 });
  fireEvent.pointerUp(pad, { pointerId: 1, pointerType: 'touch', clientX: 80, clientY: 40 });
  fireEvent.click(within(dialog).getByRole('button', { name: '確認簽署' }));
  return dialog;
}

describe('signing in person from the quotes tab', () => {
  test('stores the picture, the accepted quote, its attachment and amount at once', async () => {
    const { storage } = await openQuotes(async (storage) => {
      // An earlier signature under the same name: this one is numbered.
      await storage.writeBytes(
        inCase(`attachments/${caseId}-Q1_簽名_王美麗.png`),
        new Uint8Array([1]),
      );
    });
    const dialog = await signQ1('  王美麗 ');

    expect(await notices().findByText(`${caseId}-Q1 已簽認並存檔`)).toBeInTheDocument();
    await waitFor(() => expect(dialog).not.toBeInTheDocument());
    const path = `attachments/${caseId}-Q1_簽名_王美麗_2.png`;
    expect(await storage.readBytes(inCase(path))).toEqual(pictureBytes);

    const stored = await storedCase(storage);
    const [q1, q2] = stored.quotes ?? [];
    expect(q1?.status).toBe('accepted');
    expect(q1?.signature).toEqual({
      method: 'in-person',
      signerName: '王美麗',
      signedAt: q1?.updatedAt,
      imagePath: path,
      acceptedTerms: consentTerms,
    });
    expect(q2).toEqual(quotes[1]);
    expect(stored.quotedAmount).toBe(10_500);
    expect(stored.attachments).toEqual([
      earlier,
      expect.objectContaining({
        relativePath: path,
        fileName: `${caseId}-Q1_簽名_王美麗_2.png`,
        mimeType: 'image/png',
        size: pictureBytes.length,
        note: `${caseId}-Q1 簽名`,
        createdAt: q1?.updatedAt,
      }),
    ]);
    // Stored, not just changed: nothing is left to save, and the row shows the signature.
    expect(screen.getByRole('button', { name: '已儲存' })).toBeDisabled();
    expect(within(quoteRow(1)).getByText('已簽認')).toBeInTheDocument();
    expect(within(quoteRow(1)).queryByRole('button', { name: '當面簽名' })).not.toBeInTheDocument();
  });

  test('when another computer changed the case, the picture stays unlisted and no success is claimed', async () => {
    const { storage } = await openQuotes();
    const theirs = {
      ...(await storedCase(storage)),
      title: '王宅（改）',
      updatedAt: '2026-09-30T00:00:00.000Z',
    };
    await storage.writeText(inCase('case.json'), JSON.stringify(theirs));

    const dialog = await signQ1('王美麗');
    await waitFor(() => expect(dialog).not.toBeInTheDocument());
    expect(await notices().findByText(/已被其他裝置修改/)).toBeInTheDocument();
    expect(notices().queryByText(`${caseId}-Q1 已簽認並存檔`)).not.toBeInTheDocument();
    expect(await storage.readBytes(inCase(`attachments/${caseId}-Q1_簽名_王美麗.png`))).toEqual(
      pictureBytes,
    );
    const stored = await storedCase(storage);
    expect(stored.quotes?.[0]?.status).toBe('draft');
    expect(stored.attachments).toEqual([earlier]);
  });
});

describe('signing in person while a LINE link is open', () => {
  const apiKey = 'test-key-of-the-folder';
  const q1 = `${caseId}-Q1`;
  let service: SigningService;
  beforeEach(async () => {
    service = await startSigningService({ apiKey });
  });
  afterEach(() => service.close());

  const linked = (status: SignRequestStatus = 'pending'): Quote[] => [
    {
      ...(quotes[0] as Quote),
      status: 'sent',
      signRequest: {
        id: 'req-7',
        url: 'https://sign.example.test/s/req-7',
        expiresAt: '2026-09-24T02:00:00.000Z',
        status,
        createdAt: '2026-09-10T03:00:00.000Z',
      },
    },
    quotes[1] as Quote,
  ];
  const withSigning = async (storage: WatchedStorage) => {
    const repo = new CaseRepository(storage);
    const settings = await repo.loadSettings();
    if (!settings) throw new Error('the folder has no settings');
    await repo.saveSettings({ ...settings, signing: { serviceUrl: service.url, apiKey } });
  };
  const closingCalls = () => service.requests.filter((r) => r.path.endsWith('/signed-in-person'));

  test.each<{
    what: string;
    signing: boolean;
    service: (service: SigningService) => void;
    notice: string | null;
    closed: boolean;
  }>([
    {
      what: 'the service closes the link',
      signing: true,
      service: (s) => s.signRequests.set('req-7', { status: 'pending', payload: '' }),
      notice: null,
      closed: true,
    },
    {
      what: 'the customer had signed online too',
      signing: true,
      service: (s) => s.signRequests.set('req-7', { status: 'signed', payload: '' }),
      notice: `${q1} 的客戶也已用 LINE 連結線上簽署；案件保留當面簽名，線上簽名不會存入。`,
      closed: false,
    },
    {
      what: 'the service cannot be reached',
      signing: true,
      service: (s) => s.replyOnce((req) => req.socket.destroy()),
      notice: `${q1} 已簽認，但舊的 LINE 簽署連結未能關閉：無法連線到簽署服務（fetch failed）。客戶若打開舊連結仍可簽署，程式不會再抓回該簽名。`,
      closed: false,
    },
    {
      what: 'online signing is not set up',
      signing: false,
      service: () => {},
      notice: null,
      closed: false,
    },
  ])('$what: the in-person signature is stored and the link marked replaced', async (row) => {
    row.service(service);
    const { storage } = await openQuotes(row.signing ? withSigning : undefined, linked());
    await signQ1('王美麗');

    expect(await notices().findByText(`${q1} 已簽認並存檔`)).toBeInTheDocument();
    if (row.notice) expect(await notices().findByText(row.notice)).toBeInTheDocument();
    if (row.closed) {
      await waitFor(() => expect(service.signRequests.get('req-7')?.status).toBe('replaced'));
    }
    const stored = (await storedCase(storage)).quotes?.[0];
    expect(stored?.status).toBe('accepted');
    expect(stored?.signature?.method).toBe('in-person');
    expect(stored?.signRequest?.status).toBe('replaced');
    // Told once, with the folder's key, when the signing happened.
    expect(closingCalls()).toHaveLength(row.signing ? 1 : 0);
    for (const call of closingCalls()) {
      expect(call).toMatchObject({ method: 'POST', path: '/v1/requests/req-7/signed-in-person' });
      expect(call.headers.authorization).toBe(`Bearer ${apiKey}`);
      expect(JSON.parse(call.body)).toEqual({ signedAt: stored?.signature?.signedAt });
    }
    expect(within(quoteRow(1)).queryByRole('button', { name: '檢查簽署狀態' })).toBeNull();
  });

  test('a check answered after the signing in person brings no online signature over it', async () => {
    let answer = () => {};
    service.replyOnce((_req, _res, { send }) => {
      answer = () =>
        send(200, {
          status: 'signed',
          signature: {
            imageDataUrl: `data:image/png;base64,${pngBytes(30, 12).toString('base64')}`,
            signerName: '王小姐',
            signedAt: '2026-09-12T06:30:00.000Z',
            acceptedTerms: [...consentTerms],
          },
        });
    });
    service.signRequests.set('req-7', { status: 'pending', payload: '' });
    const { storage } = await openQuotes(withSigning, linked());
    fireEvent.click(within(quoteRow(1)).getByRole('button', { name: '檢查簽署狀態' }));
    await waitFor(() => expect(service.requests.some((r) => r.method === 'GET')).toBe(true));
    await signQ1('王美麗');
    expect(await notices().findByText(`${q1} 已簽認並存檔`)).toBeInTheDocument();

    answer();
    expect(await notices().findByText('已改為當面簽名')).toBeInTheDocument();
    const stored = await storedCase(storage);
    expect(stored.quotes?.[0]?.signature).toMatchObject({
      method: 'in-person',
      signerName: '王美麗',
    });
    expect(stored.attachments.map((a) => a.note)).toEqual([earlier.note, `${q1} 簽名`]);
    expect(await storage.listFiles(inCase('attachments'))).toEqual([`${q1}_簽名_王美麗.png`]);
  });
});
