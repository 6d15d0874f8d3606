import { describe, expect, test } from 'vitest';
import { newCaseRecord } from '../../core/builders';
import type { CaseRecord, SignatureMethod, SignRequestStatus } from '../../core/records';
import { CaseRepository } from '../../core/repository';
import { MemoryStorage } from '../../core/storage/memory-storage';
import { upsertQuote } from '../case-quotes';
import { newQuote } from '../new-quote';
import { builtInQuoteDefaults, consentTerms, type Quote } from '../quote';
import { earlierAttachment } from '../testing';
import { signatureFileName, signedCaseFields } from './store-signature';

const caseId = 'VSC-20260910-0001';
const folder = `${caseId}_王小姐`;
const now = '2026-09-12T03:04:05.000Z';
const earlier = earlierAttachment;

// A case with two quotes, Q1 at 12,000 and Q2 at 8,000, and one earlier attachment.
function twoQuoteCase(): { draft: CaseRecord; quotes: [Quote, Quote] } {
  let draft = {
    ...newCaseRecord({ id: caseId, customerId: 'c', title: '王宅' }, '2026-09-10T00:00:00.000Z'),
    attachments: [earlier],
  };
  const made = new Date('2026-09-10T02:00:00.000Z');
  for (const total of [12_000, 8_000]) {
    draft = upsertQuote(draft, { ...newQuote(draft, builtInQuoteDefaults, true, made), total });
  }
  const [q1, q2] = draft.quotes as [Quote, Quote];
  return { draft, quotes: [q1, q2] };
}

const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]);

describe('signing a quote: the picture written through the repository, then the fields to store', () => {
  test.each<{
    what: string;
    signer: string;
    method: SignatureMethod;
    which: 0 | 1;
    signedBefore: number;
    path: string;
    note: string;
  }>([
    {
      what: 'in person, the first of two quotes: its own total becomes the amount',
      signer: '王美麗',
      method: 'in-person',
      which: 0,
      signedBefore: 0,
      path: 'attachments/VSC-20260910-0001-Q1_簽名_王美麗.png',
      note: 'VSC-20260910-0001-Q1 簽名',
    },
    {
      what: 'a second signature under the same name is numbered',
      signer: '王美麗',
      method: 'in-person',
      which: 1,
      signedBefore: 1,
      path: 'attachments/VSC-20260910-0001-Q2_簽名_王美麗_2.png',
      note: 'VSC-20260910-0001-Q2 簽名',
    },
    {
      what: 'characters a file name cannot hold are replaced in the name only',
      signer: '王/美:麗',
      method: 'in-person',
      which: 1,
      signedBefore: 0,
      path: 'attachments/VSC-20260910-0001-Q2_簽名_王_美_麗.png',
      note: 'VSC-20260910-0001-Q2 簽名',
    },
    {
      what: 'online, named and noted as such',
      signer: '王美麗',
      method: 'line',
      which: 0,
      signedBefore: 2,
      path: 'attachments/VSC-20260910-0001-Q1_線上簽名_王美麗_3.png',
      note: 'VSC-20260910-0001-Q1 線上簽名',
    },
  ])('$what', async ({ signer, method, which, signedBefore, path, note }) => {
    const storage = new MemoryStorage();
    await storage.mkdir(`cases/${folder}`);
    const repo = new CaseRepository(storage);
    const { draft, quotes } = twoQuoteCase();
    const quote = quotes[which];
    const wanted = signatureFileName(quote.number, signer, method);
    for (let i = 0; i < signedBefore; i++)
      await repo.writeCaseFile(folder, 'attachments', wanted, png);

    const relativePath = await repo.writeCaseFile(folder, 'attachments', wanted, png);
    expect(relativePath).toBe(path);
    expect(await repo.readCaseFile(folder, relativePath)).toEqual(png);

    const details = { method, signerName: signer, signedAt: now, acceptedTerms: [...consentTerms] };
    const fields = signedCaseFields(draft, quote, details, { relativePath, size: png.length }, now);

    expect(fields.quotedAmount).toBe(quote.total);
    expect(fields.quotes?.[which]).toEqual({
      ...quote,
      status: 'accepted',
      signature: { ...details, imagePath: path },
      updatedAt: now,
    });
    // The other quote stays as it was, in its place.
    expect(fields.quotes?.[1 - which]).toBe(quotes[1 - which]);
    expect(fields.attachments[0]).toBe(earlier);
    expect(fields.attachments[1]).toEqual({
      id: expect.stringMatching(
        /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
      ),
      relativePath: path,
      fileName: path.slice('attachments/'.length),
      mimeType: 'image/png',
      size: png.length,
      note,
      createdAt: now,
    });
    expect(fields.attachments).toHaveLength(2);
    // The working copy handed in is not changed.
    expect(draft.quotes?.[which]).toBe(quote);
  });

  test.each<[SignatureMethod, SignRequestStatus, SignRequestStatus]>([
    ['line', 'pending', 'signed'],
    // The open link no longer counts, so no later check brings a second signature.
    ['in-person', 'pending', 'replaced'],
    ['in-person', 'expired', 'expired'],
    ['in-person', 'revoked', 'revoked'],
  ])('signed %s over a link that was %s: the request becomes %s', (method, before, after) => {
    const { draft, quotes } = twoQuoteCase();
    const linked: Quote = {
      ...quotes[0],
      status: 'sent',
      signRequest: {
        id: 'r1',
        url: 'https://sign.example/r1',
        expiresAt: '2026-09-24T00:00:00.000Z',
        status: before,
        createdAt: '2026-09-10T00:00:00.000Z',
      },
    };
    const details = {
      method,
      signerName: '王美麗',
      signedAt: now,
      acceptedTerms: [...consentTerms],
    };
    const picture = { relativePath: 'attachments/x.png', size: 3 };
    const fields = signedCaseFields(upsertQuote(draft, linked), linked, details, picture, now);
    expect(fields.quotes?.[0]?.status).toBe('accepted');
    expect(fields.quotes?.[0]?.signRequest).toEqual({ ...linked.signRequest, status: after });
  });
});
