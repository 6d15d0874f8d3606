import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { CaseEditor } from '../../casework/editor/CaseEditor';
import { recordObjectUrls, renderInFolder } from '../../casework/testing';
import { CaseRepository } from '../../core/repository';
import { pngBytes } from '../../e2e/fixtures/images.mjs';
import type { WatchedStorage } from '../../state/testing';
import { builtInQuoteDefaults, type Quote } from '../quote';
import { testQuote } from '../testing';

const caseId = 'VSC-20260910-0001';
const folder = `${caseId}_王小姐`;
const signaturePath = `attachments/${caseId}-Q1_簽名_王美華.png`;
const signaturePng = new Uint8Array(pngBytes(90, 30, { alpha: true }));

const quote = (sequence: number, fields: Partial<Quote> = {}) =>
  testQuote(caseId, sequence, fields);

const signed = quote(1, {
  status: 'accepted',
  signature: {
    method: 'line',
    signerName: '王美華',
    signedAt: '2026-09-12T06:30:00.000Z',
    imagePath: signaturePath,
    acceptedTerms: [],
  },
});
const draft = quote(2);

// The case editor on its quotes tab, over a folder whose settings carry the company's defaults;
// `files` go into the case folder first.
async function openTab(files: Record<string, Uint8Array> = {}) {
  window.history.replaceState(null, '', '/?tab=報價');
  return renderInFolder(<CaseEditor caseId={caseId} onBack={() => {}} />, {
    cases: [{ title: '王宅', assignedTo: '小林', quotes: [signed, draft] }],
    prepare: async (storage: WatchedStorage) => {
      const repository = new CaseRepository(storage);
      const settings = await repository.loadSettings();
      if (!settings) throw new Error('the folder has no settings');
      await repository.saveSettings({
        ...settings,
        quoteDefaults: { ...builtInQuoteDefaults, phone: '02-2345-6789', bankInfo: '台灣銀行' },
      });
      for (const [path, bytes] of Object.entries(files))
        await storage.writeBytes(`cases/${folder}/${path}`, bytes);
    },
  });
}

const openPrintView = async (printed: Quote) => {
  const row = within(await screen.findByRole('table', { name: '報價表' }))
    .getByText(printed.number)
    .closest('tr') as HTMLElement;
  fireEvent.click(within(row).getByRole('button', { name: '列印／PDF' }));
  return screen.findByRole('dialog', { name: `列印 ${printed.number}` });
};
const notices = () => within(screen.getByRole('list', { name: 'notices' }));

let made: { url: string; blob: Blob }[];
let released: string[];
beforeEach(() => {
  ({ made, released } = recordObjectUrls('blob:signature-'));
});

afterEach(() => {
  window.history.replaceState(null, '', '/');
  vi.restoreAllMocks();
});

describe('the print view', () => {
  test('a signed quote shows its signature read from the case folder, released when the view closes', async () => {
    await openTab({ [signaturePath]: signaturePng });
    const view = await openPrintView(signed);

    const picture = await within(view).findByRole('img', { name: '客戶簽名' });
    expect(picture).toHaveAttribute('src', 'blob:signature-1');
    const blob = made[0]?.blob ?? new Blob();
    expect(blob.type).toBe('image/png');
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(signaturePng);
    // The company header comes from the settings as they are now.
    expect(within(view).getByText('電話 02-2345-6789')).toBeInTheDocument();
    expect(within(view).getByText('台灣銀行')).toBeInTheDocument();
    expect(within(view).getByText('線上簽署')).toBeInTheDocument();
    expect(within(view).getByText('負責人 小林')).toBeInTheDocument();
    expect(released).toEqual([]);

    fireEvent.click(within(view).getByRole('button', { name: '關閉' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(released).toEqual(['blob:signature-1']);
  });

  test('a signature file that is gone leaves the space blank and says nothing', async () => {
    const read = vi.spyOn(CaseRepository.prototype, 'readCaseFile');
    await openTab();
    const view = await openPrintView(signed);
    await waitFor(() => expect(read).toHaveBeenCalledWith(folder, signaturePath));
    expect(await read.mock.results[0]?.value).toBeNull();
    expect(
      within(view).getByText('王美華\u30002026/9/12 下午2:30', { normalizer: (t) => t }),
    ).toBeInTheDocument();
    expect(within(view).queryByRole('img', { name: '客戶簽名' })).toBeNull();
    expect(made).toEqual([]);
    expect(notices().queryAllByRole('listitem')).toEqual([]);
  });

  test('a draft prints too, with the empty signature line and nothing read', async () => {
    await openTab({ [signaturePath]: signaturePng });
    const view = await openPrintView(draft);
    expect(
      within(view).getByRole('article', { name: `報價單 ${draft.number}` }),
    ).toBeInTheDocument();
    expect(within(view).getByText('簽名／日期')).toBeInTheDocument();
    expect(made).toEqual([]);
  });

  test('in a plain browser the button opens the browser’s print dialog', async () => {
    const print = vi.spyOn(window, 'print').mockImplementation(() => {});
    await openTab();
    const view = await openPrintView(draft);
    fireEvent.click(within(view).getByRole('button', { name: '列印／另存 PDF' }));
    await waitFor(() => expect(print).toHaveBeenCalledOnce());
  });

  test.each([
    { outcome: 'prints', answer: () => Promise.resolve(null), notice: null },
    {
      outcome: 'fails',
      answer: () => Promise.reject('找不到印表機'),
      notice: '無法列印：找不到印表機',
    },
  ])(
    'in the desktop program the host is asked to print, and $outcome',
    async ({ answer, notice }) => {
      await openTab();
      const view = await openPrintView(draft);
      const invoke = vi.fn(answer);
      window.__HOST_INTERNALS__ = { invoke };
      const button = within(view).getByRole('button', { name: '列印／另存 PDF' });
      fireEvent.click(button);
      await waitFor(() => expect(invoke).toHaveBeenCalledWith('plugin:webview|print', {}));
      await waitFor(() => expect(button).toBeEnabled());
      if (notice) expect(await notices().findByText(notice)).toBeInTheDocument();
      else expect(notices().queryAllByRole('listitem')).toEqual([]);
    },
  );
});
