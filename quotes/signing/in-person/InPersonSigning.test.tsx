import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { CaseEditor } from '../../../casework/editor/CaseEditor';
import { renderInFolder } from '../../../casework/testing';
import { newCaseRecord } from '../../../core/builders';
import type { CaseRecord } from '../../../core/records';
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

async function openQuotes(prepare?: (storage: WatchedStorage) => Promise<void>) {
  window.history.replaceState(null, '', '/?tab=報價');
  return renderInFolder(<CaseEditor caseId={caseId} onBack={() => {}} />, {
    cases: [{ title: '王宅', quotes, quotedAmount: 21_000, attachments: [earlier] }],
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
