import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { newCaseRecord } from '../../../core/builders';
import { newQuote, newQuoteItem } from '../../new-quote';
import { builtInQuoteDefaults, consentTerms, type Quote } from '../../quote';
import { computeQuoteTotals } from '../../totals';
import { type CanvasToPng, InPersonSigningDialog } from './InPersonSigningDialog';

const quote: Quote = computeQuoteTotals({
  ...newQuote(
    newCaseRecord({ id: 'VSC-20260910-0001', customerId: 'c', title: '王宅' }),
    builtInQuoteDefaults,
    true,
    new Date('2026-09-10T02:00:00.000Z'),
  ),
  validUntil: '2026-09-24',
  items: [
    newQuoteItem({ name: '遮光捲簾', quantity: 2, unitPrice: 3000 }),
    newQuoteItem({ name: '安裝費', unitPrice: 1500 }),
  ],
});

const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 7]);

// jsdom has no 2D canvas; the pad still tracks the pointer, which is what these tests look at.
beforeEach(() => {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
});
afterEach(() => {
  vi.restoreAllMocks();
});

function open({
  toPng = async () => png,
  onConfirm = vi.fn(async () => {}),
}: {
  toPng?: CanvasToPng;
  onConfirm?: (...args: unknown[]) => Promise<unknown>;
} = {}) {
  const onClose = vi.fn();
  render(
    <InPersonSigningDialog quote={quote} onConfirm={onConfirm} onClose={onClose} toPng={toPng} />,
  );
  return { onClose, onConfirm };
}

const pad = () => screen.getByLabelText('簽名板');
const confirmButton = () => screen.getByRole('button', { name: '確認簽署' });
const clearButton = () => screen.getByRole('button', { name: '清除重簽' });
const boxes = () => consentTerms.map((term) => screen.getByRole('checkbox', { name: term }));
const typeName = (name: string) =>
  fireEvent.change(screen.getByLabelText('簽署人姓名'), { target: { value: name } });

function draw(pointerType = 'touch') {
  const at = (x: number, y: number) => ({ pointerId: 7, pointerType, clientX: x, clientY: y });
  fireEvent.pointerDown(pad(), at(20, 30));
  fireEvent.pointerMove(pad(), at(60, 50));
  fireEvent.pointerMove(pad(), at(90, 40));
  fireEvent.pointerUp(pad(), at(90, 40));
}

function fillIn(name = ' 王美麗 ') {
  typeName(name);
  for (const box of boxes()) fireEvent.click(box);
  draw();
}

describe('the in-person signing dialog', () => {
  test('opens with the summary, the name field focused and nothing ticked or drawn', () => {
    open();
    const dialog = screen.getByRole('dialog', { name: 'VSC-20260910-0001-Q1 當面簽名' });
    expect(dialog).toHaveTextContent('含稅總額 NT$ 7,875｜2 項｜有效期限 2026-09-24');
    expect(screen.getByLabelText('簽署人姓名')).toHaveFocus();
    expect(screen.getByLabelText('簽署人姓名')).toHaveAttribute('placeholder', '請客戶填寫本名');
    for (const box of boxes()) expect(box).not.toBeChecked();
    expect(screen.getByText('請客戶在此簽名')).toBeInTheDocument();
    expect(clearButton()).toBeDisabled();
    expect(confirmButton()).toBeDisabled();
    expect(pad()).toHaveClass('signature-pad__canvas');
  });

  test.each<{ what: string; name: string; untick: number | null; drawn: boolean }>([
    { what: 'a statement is unticked', name: '王美麗', untick: 1, drawn: true },
    { what: 'the name is only spaces', name: '　 ', untick: null, drawn: true },
    { what: 'nothing is drawn', name: '王美麗', untick: null, drawn: false },
  ])('"確認簽署" stays disabled while $what', ({ name, untick, drawn }) => {
    open();
    typeName(name);
    boxes().forEach((box, index) => {
      if (index !== untick) fireEvent.click(box);
    });
    if (drawn) draw('mouse');
    expect(confirmButton()).toBeDisabled();
  });

  test('a pressed pointer that moves signs the pad; "清除重簽" takes the mark back', () => {
    open();
    typeName('王美麗');
    for (const box of boxes()) fireEvent.click(box);
    // A tap without moving draws nothing.
    fireEvent.pointerDown(pad(), { pointerId: 3, pointerType: 'pen', clientX: 5, clientY: 5 });
    fireEvent.pointerUp(pad(), { pointerId: 3, pointerType: 'pen', clientX: 5, clientY: 5 });
    expect(confirmButton()).toBeDisabled();
    // Moving without a press draws nothing either.
    fireEvent.pointerMove(pad(), { pointerId: 4, pointerType: 'mouse', clientX: 9, clientY: 9 });
    expect(confirmButton()).toBeDisabled();

    draw('pen');
    expect(screen.queryByText('請客戶在此簽名')).not.toBeInTheDocument();
    expect(confirmButton()).toBeEnabled();
    fireEvent.click(clearButton());
    expect(screen.getByText('請客戶在此簽名')).toBeInTheDocument();
    expect(clearButton()).toBeDisabled();
    expect(confirmButton()).toBeDisabled();
  });

  test('confirming hands over the trimmed name and the picture, then closes', async () => {
    let finish = () => {};
    const onConfirm = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const toPng = vi.fn(async (canvas: HTMLCanvasElement) => (canvas === pad() ? png : null));
    const { onClose } = open({ onConfirm, toPng });
    fillIn();
    fireEvent.click(confirmButton());

    await waitFor(() => expect(onConfirm).toHaveBeenCalledWith(quote, '王美麗', png));
    // Not twice, and not closed, while storing runs.
    expect(confirmButton()).toBeDisabled();
    expect(screen.getByRole('button', { name: '取消' })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: '取消' }));
    expect(onClose).not.toHaveBeenCalled();
    finish();
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  test('a failed storing still closes the dialog', async () => {
    const { onClose } = open({ onConfirm: async () => Promise.reject(new Error('磁碟已滿')) });
    fillIn();
    fireEvent.click(confirmButton());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
  });

  test.each<{ what: string; toPng: CanvasToPng }>([
    { what: 'no picture', toPng: async () => null },
    { what: 'an empty picture', toPng: async () => new Uint8Array() },
  ])('$what stops with "無法產生簽名圖" and keeps the dialog open', async ({ toPng }) => {
    const { onClose, onConfirm } = open({ toPng });
    fillIn();
    fireEvent.click(confirmButton());
    expect(await screen.findByRole('alert')).toHaveTextContent('無法產生簽名圖');
    expect(onConfirm).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    // What was entered stays, so the customer can try again.
    expect(confirmButton()).toBeEnabled();
    expect(screen.getByLabelText('簽署人姓名')).toHaveValue(' 王美麗 ');
  });

  test.each([
    ['取消', () => fireEvent.click(screen.getByRole('button', { name: '取消' }))],
    ['the corner button', () => fireEvent.click(screen.getByRole('button', { name: '關閉' }))],
    [
      'a click beside the dialog',
      () => fireEvent.pointerDown(screen.getByRole('dialog').parentElement as HTMLElement),
    ],
  ])('%s asks first, then closes without storing', (_, close) => {
    const { onClose, onConfirm } = open();
    fillIn();
    close();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(
      within(screen.getByRole('alertdialog', { name: '要放棄尚未儲存的變更嗎？' })).getByRole(
        'button',
        { name: '放棄' },
      ),
    );
    expect(onClose).toHaveBeenCalled();
    expect(onConfirm).not.toHaveBeenCalled();
  });
});
