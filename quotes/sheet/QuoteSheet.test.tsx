import { render, screen, within } from '@testing-library/react';
import { describe, expect, test } from 'vitest';
import type { QuoteDefaults } from '../../core/records';
import type { Quote, QuoteSignature } from '../quote';
import { builtInQuoteDefaults } from '../quote';
import { computeQuoteTotals } from '../totals';
import { QuoteSheet, type QuoteSheetProps } from './QuoteSheet';

const line = (name: string, quantity: number, unitPrice: number) => ({
  id: `line-${name}`,
  windowId: null,
  name,
  spec: `${name}規格`,
  unit: '組',
  quantity,
  unitPrice,
  lineTotal: 0,
});

const quote = (fields: Partial<Quote> = {}): Quote =>
  computeQuoteTotals({
    id: 'q1',
    number: 'VSC-20260910-0001-Q1',
    title: '王公館客廳',
    status: 'sent',
    items: [line('客廳捲簾', 2.5, 1000), line('主臥百葉', 3, 99.5)],
    discount: 500,
    taxRateBasisPoints: 500,
    subtotal: 0,
    taxAmount: 0,
    total: 0,
    validUntil: '2026-09-24',
    paymentTerms: '簽約付 50%\n完工付 50%',
    notes: '',
    signature: null,
    createdAt: '2026-09-10T02:00:00.000Z',
    updatedAt: '2026-09-10T02:00:00.000Z',
    ...fields,
  });

const storedDefaults: QuoteDefaults = {
  ...builtInQuoteDefaults,
  phone: '02-2345-6789',
  taxId: '12345678',
  address: '台北市信義區松仁路 100 號',
  bankInfo: '台灣銀行 忠孝分行\n帳號 123-456-789',
};

const signature = (fields: Partial<QuoteSignature> = {}): QuoteSignature => ({
  method: 'in-person',
  signerName: '王美華',
  signedAt: '2026-09-12T06:30:00.000Z',
  imagePath: 'attachments/VSC-20260910-0001-Q1_簽名_王美華.png',
  acceptedTerms: [],
  ...fields,
});

function renderSheet(fields: Partial<QuoteSheetProps> = {}) {
  render(
    <QuoteSheet
      quote={quote()}
      record={{
        id: 'VSC-20260910-0001',
        address: '台北市大安區和平東路一段 1 號',
        assignedTo: '小林',
      }}
      customerName="王小姐"
      customerPhone="0912-345-678"
      companyName="沃莎設計"
      defaults={storedDefaults}
      logoUrl="blob:logo-1"
      signatureUrl={null}
      {...fields}
    />,
  );
  return screen.getByRole('article', { name: '報價單 VSC-20260910-0001-Q1' });
}

// Texts as they stand: the ideographic space and kept line breaks are part of what is checked.
const exact = { normalizer: (text: string) => text };
const texts = (sheet: HTMLElement) => sheet.textContent ?? '';
const totals = (sheet: HTMLElement) =>
  [...sheet.querySelectorAll('.quote-sheet__total')].map((row) => [
    row.querySelector('dt')?.textContent,
    row.querySelector('dd')?.textContent,
  ]);

describe('QuoteSheet', () => {
  test('the header, the three columns and the lines print from the settings, the case and the quote', () => {
    const sheet = renderSheet();
    expect(within(sheet).getByRole('img', { name: 'logo' })).toHaveAttribute('src', 'blob:logo-1');
    expect(
      within(sheet).getByText('電話 02-2345-6789\u3000統編 12345678', exact),
    ).toBeInTheDocument();
    expect(within(sheet).getByText('台北市信義區松仁路 100 號')).toBeInTheDocument();
    expect(within(sheet).getByText('日期 2026/09/10｜有效至 2026-09-24')).toBeInTheDocument();
    expect(within(sheet).getByText('0912-345-678')).toBeInTheDocument();
    expect(within(sheet).getByText('VSC-20260910-0001')).toBeInTheDocument();
    expect(within(sheet).getByText('台北市大安區和平東路一段 1 號')).toBeInTheDocument();
    expect(
      within(sheet)
        .getAllByRole('columnheader')
        .map((th) => th.textContent),
    ).toEqual(['#', '品項', '規格', '數量', '單位', '單價', '小計']);
    // 2.5 stays 2.5; 99.5 shows rounded while 3 × 99.5 = 298.5 makes the line 299.
    const rows = within(sheet).getAllByRole('row').slice(1);
    expect(
      rows.map((row) =>
        within(row)
          .getAllByRole('cell')
          .map((td) => td.textContent),
      ),
    ).toEqual([
      ['1', '客廳捲簾', '客廳捲簾規格', '2.5', '組', 'NT$ 1,000', 'NT$ 2,500'],
      ['2', '主臥百葉', '主臥百葉規格', '3', '組', 'NT$ 100', 'NT$ 299'],
    ]);
    expect(totals(sheet)).toEqual([
      ['未稅小計', 'NT$ 2,799'],
      ['折扣', '\u2212 NT$ 500'],
      ['營業稅 5%', 'NT$ 115'],
      ['總計', 'NT$ 2,414'],
    ]);
    expect(
      within(sheet).getByText('台灣銀行 忠孝分行\n帳號 123-456-789', exact),
    ).toBeInTheDocument();
    expect(within(sheet).getByText('簽約付 50%\n完工付 50%', exact)).toBeInTheDocument();
    expect(within(sheet).getByText('負責人 小林')).toBeInTheDocument();
  });

  test('without stored quote defaults and without a logo, no contact, address or bank lines print', () => {
    const sheet = renderSheet({
      defaults: builtInQuoteDefaults,
      logoUrl: null,
      record: { id: 'VSC-20260910-0001', address: '', assignedTo: '' },
    });
    expect(within(sheet).queryByRole('img')).toBeNull();
    expect(texts(sheet)).not.toMatch(/電話|統編|台灣銀行/);
    // The quote's own terms print, not the built-in ones.
    expect(within(sheet).getByText('簽約付 50%\n完工付 50%', exact)).toBeInTheDocument();
    expect(texts(sheet)).not.toContain(builtInQuoteDefaults.paymentTerms);
    expect(within(sheet).getByText('—')).toBeInTheDocument();
    expect(within(sheet).getByText('負責人')).toBeInTheDocument();
  });

  test('no discount and no tax leave only the subtotal and the total', () => {
    const sheet = renderSheet({ quote: quote({ discount: 0, taxRateBasisPoints: 0 }) });
    expect(totals(sheet)).toEqual([
      ['未稅小計', 'NT$ 2,799'],
      ['總計', 'NT$ 2,799'],
    ]);
  });

  test('empty notes print the standing remark, empty terms a dash, a missing validity a dash', () => {
    const sheet = renderSheet({ quote: quote({ notes: ' ', paymentTerms: '', validUntil: null }) });
    expect(within(sheet).getByText('尺寸、材質與施作內容以最終確認為準。')).toBeInTheDocument();
    expect(within(sheet).getByText('—')).toBeInTheDocument();
    expect(within(sheet).getByText('日期 2026/09/10｜有效至 —')).toBeInTheDocument();
  });

  test.each([
    { method: 'in-person', label: '當面簽署' },
    { method: 'line', label: '線上簽署' },
  ] as const)(
    'a quote signed $method prints "$label" under the signer and Taipei time',
    ({ method, label }) => {
      const sheet = renderSheet({
        quote: quote({ status: 'accepted', signature: signature({ method }) }),
        signatureUrl: 'blob:signature',
      });
      expect(within(sheet).getByRole('img', { name: '客戶簽名' })).toHaveAttribute(
        'src',
        'blob:signature',
      );
      expect(within(sheet).getByText('王美華\u30002026/9/12 下午2:30', exact)).toBeInTheDocument();
      expect(within(sheet).getByText(label)).toBeInTheDocument();
      expect(within(sheet).queryByText('簽名／日期')).toBeNull();
    },
  );

  test('a signed quote whose picture is missing keeps the signer line under a blank space', () => {
    const sheet = renderSheet({
      quote: quote({ status: 'accepted', signature: signature() }),
      signatureUrl: null,
    });
    expect(within(sheet).queryByRole('img', { name: '客戶簽名' })).toBeNull();
    expect(within(sheet).getByText('王美華\u30002026/9/12 下午2:30', exact)).toBeInTheDocument();
  });

  test.each(['draft', 'void'] as const)(
    'a %s quote prints the empty signature line and no status',
    (status) => {
      const sheet = renderSheet({ quote: quote({ status }) });
      expect(within(sheet).getByText('簽名／日期')).toBeInTheDocument();
      expect(texts(sheet)).not.toMatch(/草稿|作廢|已送出|已簽認|當面簽署|線上簽署/);
    },
  );
});
