import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { CaseEditor } from '../casework/editor/CaseEditor';
import { renderInFolder } from '../casework/testing';
import { newCaseWindow } from '../core/builders';
import { catalogueToLibraryItem } from '../core/catalogue';
import { catalogueRows } from '../core/catalogue-data';
import type { CaseRecord } from '../core/records';
import { CaseRepository } from '../core/repository';
import { templateFor } from '../core/templates';
import { AppProvider, useStore } from '../state/AppProvider';
import { testWorld, type WatchedStorage } from '../state/testing';
import { CataloguePicker } from './CataloguePicker';
import { newQuoteItem } from './new-quote';
import type { OrderLibraryItem } from './order-library';
import { QuoteEditor } from './QuoteEditor';
import { QuotesTab } from './QuotesTab';
import type { Quote, QuoteStatus, SignRequestStatus } from './quote';
import { testQuote } from './testing';

const caseId = 'VSC-20260910-0001';

const livingRoom = newCaseWindow({
  id: 'w1',
  code: 'W01',
  room: '客廳',
  name: '一般窗',
  curtainType: 'fabric',
  widthCm: 180,
  heightCm: 240,
});

const quote = (sequence: number, fields: Partial<Quote> = {}) =>
  testQuote(caseId, sequence, fields);

type Working = { current: CaseRecord | null };

// Stands in for the case editor: holds the case draft and merges what the tab patches in.
function Harness({ working }: { working: Working }) {
  const { cases, settings, repo } = useStore();
  const entry = cases[0];
  if (!entry || !repo) throw new Error('the folder has no case');
  const [draft, setDraft] = useState(entry.record);
  working.current = draft;
  return (
    <QuotesTab
      draft={draft}
      patch={(fields) => setDraft((before) => ({ ...before, ...fields }))}
      entry={entry}
      template={templateFor(settings?.industry)}
      customerName="王小姐"
      customerPhone=""
      repo={repo}
      storeNow={() => Promise.reject(new Error('this tab never stores at once'))}
    />
  );
}

type Setup = {
  fields?: Partial<CaseRecord>;
  industry?: string;
  hasSigning?: boolean;
};

async function turnOnSigning(storage: WatchedStorage) {
  const repo = new CaseRepository(storage);
  const settings = await repo.loadSettings();
  if (!settings) throw new Error('no settings');
  await repo.saveSettings({
    ...settings,
    signing: { serviceUrl: 'https://sign.example.test', apiKey: 'k'.repeat(43) },
  });
}

async function showTab({ fields = {}, industry = 'curtain', hasSigning = false }: Setup = {}) {
  const working: Working = { current: null };
  await renderInFolder(<Harness working={working} />, {
    industry,
    cases: [{ title: '王宅', ...fields }],
    prepare: hasSigning ? turnOnSigning : undefined,
  });
  return working;
}

const type = (element: HTMLElement, value: string) =>
  fireEvent.change(element, { target: { value } });
const table = () => screen.getByRole('table', { name: '報價表' });
const cards = () => screen.getByRole('list', { name: '報價卡片' });
const editor = (number = `${caseId}-Q1`) =>
  screen.findByRole('dialog', { name: `${number} 編輯報價` });
const lines = (box: HTMLElement) =>
  within(within(box).getByRole('list', { name: '報價品項' })).getAllByRole('listitem');
const totalsRow = (box: HTMLElement, label: string) =>
  within(box).getByText(label, { selector: 'dt, dt *' }).closest('.quote-totals__row');

function rowOf(number: string): HTMLElement {
  const row = within(table()).getByRole('cell', { name: number }).closest('tr');
  if (!row) throw new Error(`no row for ${number}`);
  return row;
}

function cardOf(number: string): HTMLElement {
  const card = within(cards())
    .getAllByRole('listitem')
    .find((item) => within(item).queryByText(number));
  if (!card) throw new Error(`no card for ${number}`);
  return card;
}

const buttonNames = (box: HTMLElement) =>
  within(box)
    .getAllByRole('button')
    .map((button) => button.textContent);

async function startNewQuote(number = `${caseId}-Q1`) {
  fireEvent.click(screen.getByRole('button', { name: '＋ 新增報價（從窗戶預填）' }));
  return editor(number);
}

afterEach(() => {
  window.history.replaceState(null, '', '/');
});

describe('the quotes list', () => {
  test.each([
    ['curtain', '窗戶'],
    ['generic', '項目'],
  ])(
    '%s trade: an empty case offers a new quote prefilled from its %s',
    async (industry, label) => {
      await showTab({ industry });
      expect(screen.getByText('0 份報價')).toBeInTheDocument();
      expect(
        screen.getByText('尚無報價。新增後可編輯品項、列印 PDF、當面簽名。'),
      ).toBeInTheDocument();
      expect(
        screen.getByRole('button', { name: `＋ 新增報價（從${label}預填）` }),
      ).toBeInTheDocument();
    },
  );

  test('shows every quote, void ones included, with total, status, signer and validity', async () => {
    const signed = quote(2, {
      status: 'accepted',
      validUntil: null,
      signature: {
        method: 'in-person',
        signerName: '王美麗',
        signedAt: '2026-09-12T03:00:00.000Z',
        imagePath: 'attachments/sign.png',
        acceptedTerms: [],
      },
    });
    await showTab({ fields: { quotes: [quote(1, { status: 'void' }), signed] } });
    expect(screen.getByText('2 份報價')).toBeInTheDocument();

    const cells = (number: string) =>
      within(rowOf(number))
        .getAllByRole('cell')
        .slice(0, 5)
        .map((cell) => cell.textContent);
    expect(cells(`${caseId}-Q1`)).toEqual([
      `${caseId}-Q1`,
      '報價 1',
      'NT$ 1,050',
      '作廢',
      '2026-09-24',
    ]);
    expect(cells(`${caseId}-Q2`)).toEqual([
      `${caseId}-Q2`,
      '報價 2',
      'NT$ 2,100',
      '已簽認王美麗・2026/09/12',
      '—',
    ]);
    // The card shows every column of the row, each under its name.
    expect(cardOf(`${caseId}-Q2`)).toHaveTextContent(
      `${caseId}-Q2已簽認標題報價 2含稅總額NT$ 2,100有效期限—簽署王美麗・2026/09/12`,
    );
    expect(cardOf(`${caseId}-Q1`)).toHaveTextContent('有效期限2026-09-24');
  });

  const link = (status: SignRequestStatus) => ({
    signRequest: {
      id: 'r1',
      url: 'https://sign.example.test/r1',
      expiresAt: '2026-09-20T00:00:00.000Z',
      status,
      createdAt: '2026-09-10T02:00:00.000Z',
    },
  });

  test.each<[string, QuoteStatus, Partial<Quote>, boolean, string[]]>([
    ['draft', 'draft', {}, false, ['編輯', '列印／PDF', '標記已送出', '當面簽名', '作廢']],
    [
      'draft, online signing on',
      'draft',
      {},
      true,
      ['編輯', '列印／PDF', '標記已送出', '當面簽名', '產生 LINE 簽署連結', '作廢'],
    ],
    [
      'sent with a pending link',
      'sent',
      link('pending'),
      true,
      ['列印／PDF', '當面簽名', '檢查簽署狀態', '複製連結', '撤銷連結', '作廢'],
    ],
    [
      'sent with an expired link',
      'sent',
      link('expired'),
      true,
      ['列印／PDF', '當面簽名', '產生 LINE 簽署連結', '作廢'],
    ],
    ['sent, online signing off', 'sent', link('revoked'), false, ['列印／PDF', '當面簽名', '作廢']],
    ['accepted, even with a pending link', 'accepted', link('pending'), true, ['列印／PDF']],
    ['void', 'void', {}, true, ['列印／PDF']],
    ['void with a link closed by signing in person', 'void', link('replaced'), true, ['列印／PDF']],
    [
      'void with a pending link',
      'void',
      link('pending'),
      true,
      ['列印／PDF', '檢查簽署狀態', '複製連結', '撤銷連結'],
    ],
  ])('%s: offers %j', async (_, status, fields, hasSigning, offered) => {
    await showTab({ fields: { quotes: [quote(1, { status, ...fields })] }, hasSigning });
    const number = `${caseId}-Q1`;
    expect(buttonNames(rowOf(number))).toEqual(offered);
    expect(buttonNames(cardOf(number))).toEqual(offered);
    for (const button of within(rowOf(number)).getAllByRole('button')) expect(button).toBeEnabled();
  });

  test('marking sent and voiding change the case draft; the quoted amount follows', async () => {
    const working = await showTab({ fields: { quotes: [quote(1), quote(2)], quotedAmount: 2100 } });
    fireEvent.click(within(rowOf(`${caseId}-Q1`)).getByRole('button', { name: '標記已送出' }));
    await waitFor(() =>
      expect(within(rowOf(`${caseId}-Q1`)).getByText('已送出')).toBeInTheDocument(),
    );
    expect(working.current?.quotes?.[0]?.status).toBe('sent');

    fireEvent.click(within(cardOf(`${caseId}-Q2`)).getByRole('button', { name: '作廢' }));
    await waitFor(() => expect(buttonNames(rowOf(`${caseId}-Q2`))).toEqual(['列印／PDF']));
    expect(working.current?.quotes?.map((one) => one.status)).toEqual(['sent', 'void']);
    expect(working.current?.quotedAmount).toBe(1050);
  });
});

describe('a new quote', () => {
  test('is prefilled from the windows, and cancelling leaves the case as it was', async () => {
    const working = await showTab({ fields: { windows: [livingRoom] } });
    const before = working.current;

    const box = await startNewQuote();
    expect(within(box).getByLabelText('標題')).toHaveValue('王宅');
    const [line] = lines(box);
    if (!line) throw new Error('no line');
    expect(within(line).getByLabelText(/^品項名稱 /)).toHaveValue('W01 客廳 一般窗');
    expect(within(line).getByLabelText(/^品項規格 /)).toHaveValue('一般窗／布簾／180×240cm');
    expect(within(line).getByLabelText(/^品項單位 /)).toHaveValue('窗');
    expect(within(box).getByLabelText('付款條件')).toHaveValue('簽約付 50%，安裝完成付 50%。');
    type(within(line).getByLabelText(/^品項單價 /), '5000');

    fireEvent.click(within(box).getByRole('button', { name: '取消' }));
    fireEvent.click(
      within(screen.getByRole('alertdialog', { name: '要放棄尚未儲存的變更嗎？' })).getByRole(
        'button',
        { name: '放棄' },
      ),
    );
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(working.current).toBe(before);
    expect(screen.getByText('0 份報價')).toBeInTheDocument();

    // The number was never used, so it is issued again; the corner button cancels as well.
    const again = await startNewQuote();
    expect(within(lines(again)[0] as HTMLElement).getByLabelText(/^品項單價 /)).toHaveValue(null);
    fireEvent.click(within(again).getByRole('button', { name: '關閉' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(working.current).toBe(before);
  });

  test('quantities, prices, a fee line, discount and tax keep the totals current', async () => {
    const working = await showTab({ fields: { windows: [livingRoom] } });
    const box = await startNewQuote();
    const [windowLine] = lines(box);
    if (!windowLine) throw new Error('no line');
    type(within(windowLine).getByLabelText(/^品項數量 /), '2');
    type(within(windowLine).getByLabelText(/^品項單價 /), '1250');
    expect(windowLine).toHaveTextContent('NT$ 2,500');

    fireEvent.click(within(box).getByRole('button', { name: '＋ 新增一行（安裝費、運費…）' }));
    const fee = lines(box)[1];
    if (!fee) throw new Error('no fee line');
    expect(within(fee).getByLabelText(/^品項單位 /)).toHaveValue('式');
    expect(within(fee).getByLabelText(/^品項數量 /)).toHaveValue(1);
    expect(within(fee).getByLabelText(/^品項單價 /)).toHaveAttribute('placeholder', '單價');
    type(within(fee).getByLabelText(/^品項名稱 /), '安裝費');
    type(within(fee).getByLabelText(/^品項數量 /), '1.5');
    type(within(fee).getByLabelText(/^品項單價 /), '333');
    expect(fee).toHaveTextContent('NT$ 500');
    expect(totalsRow(box, '未稅小計')).toHaveTextContent('NT$ 3,000');

    type(within(box).getByLabelText('折扣'), '200');
    expect(totalsRow(box, '稅額')).toHaveTextContent('NT$ 140');
    expect(totalsRow(box, '總額')).toHaveTextContent('NT$ 2,940');
    type(within(box).getByLabelText('稅率'), '0');
    expect(totalsRow(box, '稅額')).toHaveTextContent('NT$ 0');
    expect(totalsRow(box, '總額')).toHaveTextContent('NT$ 2,800');
    type(within(box).getByLabelText('有效期限'), '');

    fireEvent.click(within(box).getByRole('button', { name: '儲存報價' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(within(rowOf(`${caseId}-Q1`)).getByText('NT$ 2,800')).toBeInTheDocument();
    const [saved] = working.current?.quotes ?? [];
    expect(saved).toMatchObject({
      status: 'draft',
      discount: 200,
      taxRateBasisPoints: 0,
      subtotal: 3000,
      taxAmount: 0,
      total: 2800,
      validUntil: null,
    });
    expect(saved?.items.map((item) => [item.name, item.quantity, item.unitPrice])).toEqual([
      ['W01 客廳 一般窗', 2, 1250],
      ['安裝費', 1.5, 333],
    ]);
    expect(working.current?.quotedAmount).toBe(2800);

    // Deleting a line takes it out at once, with a way back; the next quote gets the next number.
    fireEvent.click(within(rowOf(`${caseId}-Q1`)).getByRole('button', { name: '編輯' }));
    const reopened = await editor();
    fireEvent.click(
      within(lines(reopened)[0] as HTMLElement).getByRole('button', { name: '刪除此品項' }),
    );
    await waitFor(() => expect(lines(reopened)).toHaveLength(1));
    expect(totalsRow(reopened, '未稅小計')).toHaveTextContent('NT$ 500');
    // 復原 puts it back in its place, totals and all.
    const notices = within(screen.getByRole('list', { name: 'notices' }));
    const notice = await notices.findByText('已刪除品項「W01 客廳 一般窗」');
    fireEvent.click(within(notice).getByRole('button', { name: '復原' }));
    await waitFor(() => expect(lines(reopened)).toHaveLength(2));
    expect(within(lines(reopened)[0] as HTMLElement).getByLabelText(/^品項名稱 /)).toHaveValue(
      'W01 客廳 一般窗',
    );
    expect(totalsRow(reopened, '未稅小計')).toHaveTextContent('NT$ 3,000');
    fireEvent.click(
      within(lines(reopened)[0] as HTMLElement).getByRole('button', { name: '刪除此品項' }),
    );
    await waitFor(() => expect(lines(reopened)).toHaveLength(1));
    fireEvent.click(within(reopened).getByRole('button', { name: '取消' }));
    fireEvent.click(
      within(screen.getByRole('alertdialog', { name: '要放棄尚未儲存的變更嗎？' })).getByRole(
        'button',
        { name: '放棄' },
      ),
    );
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(await startNewQuote(`${caseId}-Q2`)).toBeInTheDocument();
  });
});

describe('pricing lines from the order library', () => {
  test('a full-width code finds R711; the line must be counted again before saving', async () => {
    const working = await showTab({ fields: { windows: [livingRoom] } });
    const box = await startNewQuote();
    fireEvent.click(within(lines(box)[0] as HTMLElement).getByRole('button', { name: '選擇窗材' }));
    type(within(box).getByLabelText('搜尋報價窗材'), 'ｒ７１１');
    expect(within(box).getByRole('status')).toHaveTextContent(
      '符合 1 筆。帶入型錄牌價後，請確認計價數量、基本才數與稅別。',
    );
    const rows = within(within(box).getByRole('list', { name: '符合的窗材' })).getAllByRole(
      'listitem',
    );
    expect(rows.map((row) => row.textContent)).toEqual([
      'APEX／捲簾／遮光系列品號 R711・色號 R711・160 元／才選用',
    ]);
    fireEvent.click(within(rows[0] as HTMLElement).getByRole('button', { name: '選用' }));

    await waitFor(() => expect(within(box).queryByLabelText('搜尋報價窗材')).toBeNull());
    const line = lines(box)[0] as HTMLElement;
    expect(within(line).getByLabelText(/^品項名稱 /)).toHaveValue('APEX／捲簾／遮光系列 R711');
    expect(within(line).getByLabelText(/^品項單位 /)).toHaveValue('才');
    expect(within(line).getByLabelText(/^品項數量 /)).toHaveValue(null);
    expect(within(line).getByLabelText(/^品項數量 /)).toHaveAttribute('placeholder', '0');
    expect(within(line).getByLabelText(/^品項單價 /)).toHaveValue(160);
    expect(within(line).getByText('牌價來源與條件')).toBeInTheDocument();
    const save = within(box).getByRole('button', { name: '儲存報價' });
    const reason = '請補齊所選品項的單價、單位及計價數量，才能儲存報價。';
    expect(within(box).getByRole('alert')).toHaveTextContent(reason);
    expect(save).toBeDisabled();
    // The reason sits beside the button it holds back, in the footer that stays in view.
    expect(save).toHaveAccessibleDescription(reason);
    expect(within(box).getByRole('alert').parentElement).toBe(save.parentElement);
    // The field still to be filled in is marked, and described by the same reason.
    const quantity = within(line).getByLabelText(/^品項數量 /);
    const price = within(line).getByLabelText(/^品項單價 /);
    expect(quantity).toHaveAttribute('aria-invalid', 'true');
    expect(quantity).toHaveAccessibleDescription(reason);
    expect(price).not.toHaveAttribute('aria-invalid');
    expect(within(line).getByLabelText(/^品項單位 /)).not.toHaveAttribute('aria-invalid');

    type(quantity, '12.5');
    await waitFor(() => expect(save).toBeEnabled());
    expect(within(box).queryByRole('alert')).toBeNull();
    expect(save).not.toHaveAttribute('aria-describedby');
    expect(quantity).not.toHaveAttribute('aria-invalid');
    expect(line).toHaveTextContent('NT$ 2,000');

    // A cleared price is still to be filled in; a typed 0 is a price.
    type(price, '');
    expect(price).toHaveAttribute('placeholder', '待補');
    expect(price).toHaveAttribute('aria-invalid', 'true');
    expect(save).toBeDisabled();
    type(price, '0');
    expect(price).not.toHaveAttribute('aria-invalid');
    expect(save).toBeEnabled();
    type(within(line).getByLabelText(/^品項單價 /), '160');

    fireEvent.click(save);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(working.current?.quotes?.[0]?.items[0]).toMatchObject({
      windowId: 'w1',
      spec: '一般窗／布簾／180×240cm／捲簾／遮光系列／品號 R711／色號 R711',
      quantity: 12.5,
      unitPrice: 160,
      lineTotal: 2000,
      libraryItemId: 'material-8c63c76a37f03bac3a7345d8',
      libraryPricePending: false,
    });
  });

  test('without a query the browser adds a new line by its chips; "取消選材" closes it', async () => {
    await showTab({ fields: { windows: [livingRoom] } });
    const box = await startNewQuote();
    fireEvent.click(within(box).getByRole('button', { name: '＋ 從窗材資料庫選擇' }));
    expect(within(box).getByRole('status')).toHaveTextContent(
      '選品牌、類型後點色號即可帶入。帶入型錄牌價後，請確認計價數量、基本才數與稅別。',
    );
    fireEvent.click(within(box).getByRole('button', { name: '取消選材' }));
    expect(within(box).queryByRole('status')).toBeNull();

    fireEvent.click(within(box).getByRole('button', { name: '＋ 從窗材資料庫選擇' }));
    fireEvent.click(within(box).getByRole('button', { name: /^捲簾 \d+$/ }));
    fireEvent.click(await within(box).findByRole('button', { name: 'R711' }));
    await waitFor(() => expect(lines(box)).toHaveLength(2));
    const added = lines(box)[1] as HTMLElement;
    expect(within(added).getByLabelText(/^品項規格 /)).toHaveValue(
      '捲簾／遮光系列／品號 R711／色號 R711',
    );
    expect(within(box).queryByLabelText('搜尋報價窗材')).toBeNull();
  });
});

describe('the area suggested in 才', () => {
  const unmeasured = newCaseWindow({ id: 'w2', code: 'W02' });
  const items = [
    newQuoteItem({ id: 'per-cai', windowId: 'w1', unit: '才', quantity: 3 }),
    newQuoteItem({ id: 'minimum', windowId: 'w1', unit: ' 才', librarySourceNote: '基本才數 60' }),
    newQuoteItem({ id: 'per-window', windowId: 'w1', unit: '窗' }),
    newQuoteItem({ id: 'no-sizes', windowId: 'w2', unit: '才' }),
    newQuoteItem({ id: 'no-window', windowId: null, unit: '才' }),
  ];

  test('is offered for lines in 才 from a measured window, and fills the quantity only on a click', async () => {
    const working = await showTab({
      fields: { windows: [livingRoom, unmeasured], quotes: [quote(1, { items })] },
    });
    fireEvent.click(within(rowOf(`${caseId}-Q1`)).getByRole('button', { name: '編輯' }));
    const box = await editor();
    const suggestions = lines(box).map(
      (line) => within(line).queryByRole('button', { name: /^帶入/ })?.textContent ?? null,
    );
    // 180 × 240 cm ÷ 918.09 = 47.05… 才; the note's minimum of 60 才 wins.
    expect(suggestions).toEqual(['帶入 47.1 才', '帶入 60 才', null, null, null]);
    const [perCai, minimum] = lines(box) as [HTMLElement, HTMLElement];
    expect(within(minimum).getByRole('button', { name: '帶入 60 才' })).toHaveAttribute(
      'title',
      expect.stringContaining('未達基本才數 60 才'),
    );
    expect(within(perCai).getByLabelText(/^品項數量 /)).toHaveValue(3);
    fireEvent.click(within(perCai).getByRole('button', { name: '帶入 47.1 才' }));
    expect(within(perCai).getByLabelText(/^品項數量 /)).toHaveValue(47.1);

    fireEvent.click(within(box).getByRole('button', { name: '儲存報價' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(working.current?.quotes?.[0]?.items.map((item) => item.quantity)).toEqual([
      47.1, 1, 1, 1, 1,
    ]);
  });
});

describe('the picker on its own', () => {
  const base = catalogueToLibraryItem(catalogueRows[1] as (typeof catalogueRows)[number]);
  const library = (n: number): OrderLibraryItem[] =>
    Array.from({ length: n }, (_, i) => ({
      ...base,
      id: `m-${i}`,
      productCode: `UR-${i}`,
      colorCode: `UR-${i}`,
    }));

  test.each<[number, string]>([
    [31, '符合 31 筆，顯示前30筆；可縮小搜尋。'],
    [30, '符合 30 筆。'],
  ])('%d matches list 30 rows and say %j', (n, notice) => {
    const onPick = vi.fn();
    render(<CataloguePicker library={library(n)} onPick={onPick} />);
    type(screen.getByLabelText('搜尋報價窗材'), 'ＵＲ－');
    expect(screen.getByRole('status')).toHaveTextContent(notice);
    const rows = within(screen.getByRole('list', { name: '符合的窗材' })).getAllByRole('listitem');
    expect(rows).toHaveLength(30);
    fireEvent.click(within(rows[29] as HTMLElement).getByRole('button', { name: '選用' }));
    expect(onPick).toHaveBeenCalledWith(
      expect.objectContaining({ productCode: expect.any(String) }),
    );
  });
});

describe('the quote editor', () => {
  test.each<QuoteStatus>(['sent', 'accepted', 'void'])('does not open on a %s quote', (status) => {
    render(
      <AppProvider environment={() => testWorld().env}>
        <QuoteEditor quote={quote(1, { status })} library={[]} onSave={vi.fn()} onClose={vi.fn()} />
      </AppProvider>,
    );
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('inside the case editor', () => {
  const saveButton = () => screen.getByRole('button', { name: /^(儲存變更|已儲存)$/ });

  test('a saved quote, marking it sent and voiding it are unsaved changes of the case', async () => {
    window.history.replaceState(null, '', '/?tab=報價');
    const { storage } = await renderInFolder(<CaseEditor caseId={caseId} onBack={vi.fn()} />, {
      cases: [{ title: '王宅', windows: [livingRoom] }],
    });
    const casePath = `cases/${caseId}_王小姐/case.json`;
    const stored = async (): Promise<CaseRecord> =>
      JSON.parse((await storage.readText(casePath)) ?? 'null');
    expect(saveButton()).toHaveTextContent('已儲存');

    const box = await startNewQuote();
    type(within(lines(box)[0] as HTMLElement).getByLabelText(/^品項單價 /), '3000');
    fireEvent.click(within(box).getByRole('button', { name: '儲存報價' }));
    await waitFor(() => expect(saveButton()).toHaveTextContent('儲存變更'));
    expect((await stored()).quotes).toBeUndefined();

    fireEvent.click(saveButton());
    await waitFor(() => expect(saveButton()).toHaveTextContent('已儲存'));
    const saved = await stored();
    expect(saved.quotes?.map((one) => [one.number, one.status, one.total])).toEqual([
      [`${caseId}-Q1`, 'draft', 3150],
    ]);
    expect(saved.quotedAmount).toBe(3150);

    for (const [action, status] of [
      ['標記已送出', 'sent'],
      ['作廢', 'void'],
    ] as const) {
      fireEvent.click(within(rowOf(`${caseId}-Q1`)).getByRole('button', { name: action }));
      await waitFor(() => expect(saveButton()).toHaveTextContent('儲存變更'));
      expect((await stored()).quotes?.[0]?.status).not.toBe(status);
      fireEvent.click(saveButton());
      await waitFor(() => expect(saveButton()).toHaveTextContent('已儲存'));
      expect((await stored()).quotes?.[0]?.status).toBe(status);
    }
    expect((await stored()).quotedAmount).toBeNull();
  });
});
