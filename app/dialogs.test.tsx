// Every dialog of the program, against the one rule of the shared dialog: what holds changes asks
// before a stray press, key or tap throws them away; what holds nothing closes at once. The table
// must name every source file that renders a <Dialog>, so that a new dialog cannot be left out.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { type ReactNode, useState } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { NewCaseDialog } from '../casework/cases/NewCaseDialog';
import { CustomerEditor } from '../casework/customers/CustomerEditor';
import { MergeCustomerDialog } from '../casework/customers/MergeCustomerDialog';
import { ChangeCustomerDialog } from '../casework/editor/ChangeCustomerDialog';
import { ConflictCompareDialog } from '../casework/editor/ConflictCompareDialog';
import { DeleteCaseDialog } from '../casework/editor/DeleteCaseDialog';
import { PhotoViewer } from '../casework/files/PhotoViewer';
import { ItemForm } from '../casework/items/ItemForm';
import { FromQuoteDialog } from '../casework/progress/FromQuoteDialog';
import { OrderLines } from '../casework/progress/OrderLines';
import { renderInFolder } from '../casework/testing';
import { newCaseRecord, newCaseWindow, newCustomer } from '../core/builders';
import { newOrderItem } from '../core/order-items';
import { curtainTemplate } from '../core/templates';
import { LibraryItemEditor } from '../quotes/library/LibraryItemEditor';
import { newLibraryItem } from '../quotes/library/library-rules';
import { OrderLibraryScreen } from '../quotes/library/OrderLibraryScreen';
import { newQuoteItem } from '../quotes/new-quote';
import { QuoteEditor } from '../quotes/QuoteEditor';
import { InPersonSigningDialog } from '../quotes/signing/in-person/InPersonSigningDialog';
import { testQuote } from '../quotes/testing';
import { hasUnsavedEdits } from '../state/unsaved-edits';
import { discardQuestion } from '../ui';
import { SettingsPage } from './settings/SettingsPage';

// Stands in for the screen that opened the dialog: the dialog goes once it asks to close.
function Closable({ children }: { children: (close: () => void) => ReactNode }) {
  const [isOpen, setOpen] = useState(true);
  return isOpen ? children(() => setOpen(false)) : null;
}

type Entry = {
  // The source file whose component renders the <Dialog>.
  file: string;
  // The dialog's accessible name.
  dialog: string;
  // Renders it, leaving the dialog on screen.
  open: () => Promise<unknown>;
  // Its footer's cancel button; none on a dialog without a footer.
  cancel: string | null;
  // A change the user can make, and how to see afterwards that it is still there. Absent on a
  // dialog that holds nothing to lose.
  change?: {
    make: (box: HTMLElement) => void;
    kept: (box: HTMLElement) => void;
  };
  // Something done in a dialog that holds nothing to lose, which still does not make it ask.
  use?: (box: HTMLElement) => void;
};

const type = (input: HTMLElement, value: string) => fireEvent.change(input, { target: { value } });
const nothing = () => {};

// A case from the old browser edition, as its export holds it.
const legacyCase = {
  id: 'OLD-1',
  status: 'measured',
  createdAt: '2024-03-01T02:00:00.000Z',
  updatedAt: '2024-03-02T02:00:00.000Z',
  estimate: {
    customer: { name: '李先生', phone: '0912-345-678', projectName: '李宅 窗簾' },
    rooms: [{ name: '客廳', windows: [{ code: 'W01', widthCm: 180, heightCm: 220 }] }],
  },
};

const storedCase = newCaseRecord({ id: 'VSC-20260910-0001', customerId: 'c', title: '王宅' });

const entries: Entry[] = [
  {
    file: 'quotes/QuoteEditor.tsx',
    dialog: 'VSC-20260910-0001-Q1 編輯報價',
    open: () =>
      renderInFolder(
        <Closable>
          {(close) => (
            <QuoteEditor
              quote={testQuote('VSC-20260910-0001', 1)}
              library={[]}
              onSave={nothing}
              onClose={close}
            />
          )}
        </Closable>,
      ),
    cancel: '取消',
    change: {
      make: (box) =>
        fireEvent.click(within(box).getByRole('button', { name: '＋ 新增一行（安裝費、運費…）' })),
      kept: (box) =>
        expect(
          within(within(box).getByRole('list', { name: '報價品項' })).getAllByRole('listitem'),
        ).toHaveLength(2),
    },
  },
  {
    file: 'casework/progress/OrderLines.tsx',
    dialog: '選擇系統簾品項',
    open: async () => {
      render(
        <OrderLines
          lines={[newOrderItem({ id: 'w1' }, 'system', 'W01｜系統簾')]}
          windows={[]}
          library={[{ ...newLibraryItem(), type: 'system', productName: '捲簾' }]}
          template={curtainTemplate}
          narrow={false}
          onChange={nothing}
          onDelete={nothing}
          onAdd={nothing}
        />,
      );
      fireEvent.click(screen.getByRole('button', { name: '選擇品項' }));
    },
    cancel: '取消',
    // A search typed in the picker is no entry to lose.
    use: (box) => type(within(box).getByLabelText('搜尋下單品項'), '捲簾'),
  },
  {
    file: 'casework/progress/FromQuoteDialog.tsx',
    dialog: '從報價帶入下單項目',
    open: async () =>
      render(
        <Closable>
          {(close) => (
            <FromQuoteDialog
              found={{
                proposals: [
                  {
                    key: 'k',
                    windowId: 'w1',
                    item: { ...newLibraryItem(), type: 'system', productName: '捲簾' },
                    quoteLine: newQuoteItem({ windowId: 'w1' }),
                    unit: '才',
                    quantity: 3,
                    targetId: null,
                  },
                ],
                unmatched: 0,
              }}
              windows={[]}
              onConfirm={nothing}
              onClose={close}
            />
          )}
        </Closable>,
      ),
    cancel: '取消',
    // Ticks are quickly set again; leaving them is no loss.
    use: (box) => fireEvent.click(within(box).getByRole('checkbox')),
  },
  {
    file: 'casework/items/ItemForm.tsx',
    dialog: 'W01 窗戶資料',
    open: async () =>
      render(
        <Closable>
          {(close) => (
            <ItemForm
              item={newCaseWindow({ code: 'W01' })}
              template={curtainTemplate}
              onSave={nothing}
              onClose={close}
            />
          )}
        </Closable>,
      ),
    cancel: '取消',
    change: {
      make: (box) => type(within(box).getByLabelText('寬 (cm)'), '180'),
      kept: (box) => expect(within(box).getByLabelText('寬 (cm)')).toHaveValue('180'),
    },
  },
  {
    file: 'quotes/signing/in-person/InPersonSigningDialog.tsx',
    dialog: 'VSC-20260910-0001-Q1 當面簽名',
    open: async () =>
      render(
        <Closable>
          {(close) => (
            <InPersonSigningDialog
              quote={testQuote('VSC-20260910-0001', 1)}
              onConfirm={async () => {}}
              onClose={close}
            />
          )}
        </Closable>,
      ),
    cancel: '取消',
    change: {
      // A stroke on the pad.
      make: (box) => {
        const pad = within(box).getByLabelText('簽名板');
        const at = (x: number, y: number) => ({ pointerId: 3, clientX: x, clientY: y });
        fireEvent.pointerDown(pad, at(20, 30));
        fireEvent.pointerMove(pad, at(60, 50));
        fireEvent.pointerUp(pad, at(60, 50));
      },
      kept: (box) => expect(within(box).getByRole('button', { name: '清除重簽' })).toBeEnabled(),
    },
  },
  {
    file: 'quotes/library/LibraryItemEditor.tsx',
    dialog: '新增下單品項',
    open: () =>
      renderInFolder(
        <Closable>
          {(close) => <LibraryItemEditor item={newLibraryItem()} onClose={close} />}
        </Closable>,
      ),
    cancel: '取消',
    change: {
      make: (box) => fireEvent.click(within(box).getByLabelText('品項可供案件選用')),
      kept: (box) => expect(within(box).getByLabelText('品項可供案件選用')).not.toBeChecked(),
    },
  },
  {
    file: 'casework/customers/CustomerEditor.tsx',
    dialog: '編輯客戶',
    open: () =>
      renderInFolder(
        <Closable>
          {(close) => <CustomerEditor customer={newCustomer({ name: '王小姐' })} onClose={close} />}
        </Closable>,
      ),
    cancel: '取消',
    change: {
      make: (box) => type(within(box).getByLabelText('電話'), '0912-345-678'),
      kept: (box) => expect(within(box).getByLabelText('電話')).toHaveValue('0912-345-678'),
    },
  },
  {
    file: 'casework/customers/MergeCustomerDialog.tsx',
    dialog: '合併客戶',
    open: () =>
      renderInFolder(
        <Closable>
          {(close) => (
            <MergeCustomerDialog
              customer={newCustomer({ name: '王美麗' })}
              onClose={close}
              onMerged={nothing}
            />
          )}
        </Closable>,
      ),
    cancel: '取消',
    change: {
      make: (box) => fireEvent.click(within(box).getByRole('option', { name: /王小姐/ })),
      kept: (box) =>
        expect(within(box).getByRole('option', { name: /王小姐/ })).toHaveAttribute(
          'aria-selected',
          'true',
        ),
    },
  },
  {
    file: 'casework/editor/ChangeCustomerDialog.tsx',
    dialog: '更換客戶',
    open: () =>
      renderInFolder(
        <Closable>
          {(close) => (
            <ChangeCustomerDialog currentId="c-other" onChoose={nothing} onClose={close} />
          )}
        </Closable>,
      ),
    cancel: '取消',
    change: {
      make: (box) => fireEvent.click(within(box).getByRole('option', { name: /王小姐/ })),
      kept: (box) =>
        expect(within(box).getByRole('option', { name: /王小姐/ })).toHaveAttribute(
          'aria-selected',
          'true',
        ),
    },
  },
  {
    file: 'casework/cases/NewCaseDialog.tsx',
    dialog: '新增案件',
    open: () =>
      renderInFolder(
        <Closable>{(close) => <NewCaseDialog onClose={close} onCreated={nothing} />}</Closable>,
      ),
    cancel: '取消',
    change: {
      make: (box) => type(within(box).getByLabelText('客戶姓名'), '周小姐'),
      kept: (box) => expect(within(box).getByLabelText('客戶姓名')).toHaveValue('周小姐'),
    },
  },
  {
    file: 'casework/editor/DeleteCaseDialog.tsx',
    dialog: '刪除案件',
    open: () =>
      renderInFolder(
        <Closable>
          {(close) => (
            <DeleteCaseDialog
              caseId="VSC-20260910-0001"
              folder="VSC-20260910-0001_王小姐"
              onClose={close}
              onDeleted={nothing}
            />
          )}
        </Closable>,
      ),
    cancel: '取消',
  },
  {
    file: 'casework/editor/ConflictCompareDialog.tsx',
    dialog: '比較衝突副本',
    open: () =>
      renderInFolder(
        <Closable>
          {(close) => (
            <ConflictCompareDialog
              copy={{
                fileName: 'case.sync-conflict-20260919-101530-ABCDEFG.json',
                original: 'case.json',
                time: null,
                computer: null,
                newerFrom: null,
              }}
              stored={storedCase}
              theirs={{ ...storedCase, title: '王宅（另一台）' }}
              onApply={nothing}
              onClose={close}
            />
          )}
        </Closable>,
      ),
    cancel: '取消',
    // Ticking only chooses what to apply; the case itself is untouched until "套用".
    use: (box) => fireEvent.click(within(box).getAllByRole('checkbox')[0] as HTMLElement),
  },
  {
    file: 'quotes/library/PriceListImport.tsx',
    dialog: '匯入價目表：牌價.csv',
    open: async () => {
      await renderInFolder(<OrderLibraryScreen />);
      const csv = '品牌,系列,品號,色號,牌價,單位,備註\r\nAPEX,捲簾,R711,R711,180,才,';
      fireEvent.change(screen.getByLabelText('匯入價目表…'), {
        target: { files: [new File([csv], '牌價.csv')] },
      });
      await screen.findByRole('dialog', { name: '匯入價目表：牌價.csv' });
    },
    cancel: '取消',
    change: {
      make: (box) =>
        fireEvent.change(within(box).getByLabelText('備註'), { target: { value: '' } }),
      kept: (box) => expect(within(box).getByLabelText('備註')).toHaveValue(''),
    },
  },
  {
    file: 'casework/files/PhotoViewer.tsx',
    dialog: 'W01｜正面',
    open: async () =>
      render(
        <Closable>
          {(close) => (
            <PhotoViewer title="W01｜正面" src="blob:photo-1" alt="W01 正面" onClose={close} />
          )}
        </Closable>,
      ),
    cancel: null,
  },
  {
    file: 'app/settings/SettingsPage.tsx',
    dialog: '匯入舊版案件',
    open: async () => {
      await renderInFolder(<SettingsPage />);
      fireEvent.change(screen.getByLabelText('選擇舊版匯出的 JSON 檔…'), {
        target: {
          files: [
            new File([JSON.stringify([legacyCase])], 'cases.json', { type: 'application/json' }),
          ],
        },
      });
      await screen.findByRole('dialog', { name: '匯入舊版案件' });
    },
    cancel: '取消',
  },
];

const withChange = entries.filter((entry) => entry.change);

async function show(entry: Entry): Promise<HTMLElement> {
  await entry.open();
  return screen.findByRole('dialog', { name: entry.dialog });
}

const backdropOf = (box: HTMLElement): HTMLElement => {
  const backdrop = box.parentElement;
  if (!backdrop) throw new Error('no backdrop');
  return backdrop;
};
const question = () => screen.getByRole('alertdialog', { name: discardQuestion });
const isClosed = (entry: Entry) =>
  waitFor(() => expect(screen.queryByRole('dialog', { name: entry.dialog })).toBeNull());

const closers: [string, (box: HTMLElement, entry: Entry) => void][] = [
  ['a press beside it', (box) => fireEvent.pointerDown(backdropOf(box))],
  ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
  ['✕', (box) => fireEvent.click(within(box).getByRole('button', { name: '關閉' }))],
];

// jsdom draws nothing; the signing pad still follows the pointer.
beforeEach(() => {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe('every dialog', () => {
  for (const [how, close] of closers) {
    test.each(entries)(`$file, unchanged: ${how} closes it at once`, async (entry) => {
      const box = await show(entry);
      entry.use?.(box);
      close(box, entry);
      expect(screen.queryByRole('alertdialog')).toBeNull();
      await isClosed(entry);
    });
  }

  test.each(entries.filter((entry) => entry.cancel))(
    '$file, unchanged: its cancel button closes it at once',
    async (entry) => {
      const box = await show(entry);
      fireEvent.click(within(box).getByRole('button', { name: entry.cancel ?? '' }));
      expect(screen.queryByRole('alertdialog')).toBeNull();
      await isClosed(entry);
    },
  );

  test.each(withChange)(
    '$file, changed: a press beside it asks, 繼續編輯 keeps the change, 取消 asks too and 放棄 closes',
    async (entry) => {
      const box = await show(entry);
      entry.change?.make(box);
      expect(hasUnsavedEdits()).toBe(true);

      fireEvent.pointerDown(backdropOf(box));
      fireEvent.click(within(question()).getByRole('button', { name: '繼續編輯' }));
      expect(screen.queryByRole('alertdialog')).toBeNull();
      expect(screen.getByRole('dialog', { name: entry.dialog })).toBe(box);
      entry.change?.kept(box);

      fireEvent.click(within(box).getByRole('button', { name: entry.cancel ?? '' }));
      fireEvent.click(within(question()).getByRole('button', { name: '放棄' }));
      await isClosed(entry);
      expect(hasUnsavedEdits()).toBe(false);
    },
  );

  test.each(withChange)(
    '$file, changed: Escape asks, and Escape again keeps editing',
    async (entry) => {
      const box = await show(entry);
      entry.change?.make(box);
      fireEvent.keyDown(window, { key: 'Escape' });
      expect(question()).toBeInTheDocument();
      fireEvent.keyDown(window, { key: 'Escape' });
      expect(screen.queryByRole('alertdialog')).toBeNull();
      entry.change?.kept(box);
    },
  );
});

// The project's own sources, tests left out, as paths from the project root with "/".
const projectRoot = join(import.meta.dirname, '..');
const skipped = new Set([
  'node_modules',
  'dist',
  'host',
  'e2e',
  'test-results',
  'playwright-report',
]);

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((each) => {
    const path = join(dir, each.name);
    if (each.isDirectory()) {
      return skipped.has(each.name) || each.name.startsWith('.') || each.name.startsWith('build')
        ? []
        : sourceFiles(path);
    }
    return each.name.endsWith('.tsx') && !each.name.endsWith('.test.tsx') ? [path] : [];
  });
}

describe('the table', () => {
  const users = sourceFiles(projectRoot)
    .map((path) => relative(projectRoot, path).split(sep).join('/'))
    .filter((file) => file !== 'ui/Dialog.tsx')
    .filter((file) => /<Dialog[\s>]/.test(readFileSync(join(projectRoot, file), 'utf8')));

  test('the scan finds the dialogs at all', () => {
    expect(users).toContain('quotes/QuoteEditor.tsx');
  });

  test('has an entry for every file that renders a <Dialog>', () => {
    const listed = new Set(entries.map((entry) => entry.file));
    expect(users.filter((file) => !listed.has(file))).toEqual([]);
  });

  test('lists no file that renders no <Dialog>', () => {
    expect(entries.map((entry) => entry.file).filter((file) => !users.includes(file))).toEqual([]);
  });
});
