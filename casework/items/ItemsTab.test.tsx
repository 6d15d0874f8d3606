import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, test } from 'vitest';
import { newCaseRecord, newCaseWindow } from '../../core/builders';
import { newOrderItem } from '../../core/order-items';
import type { CaseRecord, CaseWindow } from '../../core/records';
import { CaseRepository } from '../../core/repository';
import { MemoryStorage } from '../../core/storage/memory-storage';
import { curtainTemplate, genericTemplate, type IndustryTemplate } from '../../core/templates';
import { AppProvider } from '../../state/AppProvider';
import { testWorld } from '../../state/testing';
import { NoticeList } from '../testing';
import { ItemsTab } from './ItemsTab';

const window = (code: string, fields: Partial<CaseWindow> = {}) =>
  newCaseWindow({ id: `id-${code}`, code, room: '主臥', name: '大窗', ...fields });

type Working = { current: CaseRecord };

// Stands in for the case editor: holds the working copy and merges what the tab patches in.
function Harness({
  record,
  template,
  working,
}: {
  record: CaseRecord;
  template: IndustryTemplate;
  working: Working;
}) {
  const [draft, setDraft] = useState(record);
  working.current = draft;
  return (
    <AppProvider environment={() => testWorld().env}>
      <NoticeList />
      <ItemsTab
        draft={draft}
        patch={(changes) => setDraft((current) => ({ ...current, ...changes }))}
        entry={{ folder: 'VSC-20260910-0001_王小姐', record }}
        template={template}
        customerName="王小姐"
        customerPhone=""
        repo={new CaseRepository(new MemoryStorage())}
        storeNow={() => Promise.reject(new Error('this tab never stores at once'))}
      />
    </AppProvider>
  );
}

function showTab(
  template: IndustryTemplate,
  windows: CaseWindow[] = [],
  fields: Partial<CaseRecord> = {},
): Working {
  const record = {
    ...newCaseRecord({ id: 'VSC-20260910-0001', customerId: 'c-wang', title: '王宅', windows }),
    ...fields,
  };
  const working = { current: record };
  render(<Harness record={record} template={template} working={working} />);
  return working;
}

const table = (label = '窗戶') => screen.getByRole('table', { name: `${label}表` });
const cards = (label = '窗戶') => screen.getByRole('list', { name: `${label}卡片` });
const codesInTable = (label?: string) =>
  within(table(label))
    .getAllByRole('row')
    .slice(1)
    .map((row) => within(row).getAllByRole('cell')[0]?.textContent);

function rowOf(code: string, label?: string): HTMLElement {
  const row = within(table(label)).getByRole('cell', { name: code }).closest('tr');
  if (!row) throw new Error(`no row for ${code}`);
  return row;
}

function cellOf(code: string, column: string): HTMLElement {
  const headers = within(table())
    .getAllByRole('columnheader')
    .map((header) => header.textContent);
  const cell = within(rowOf(code)).getAllByRole('cell')[headers.indexOf(column)];
  if (!cell) throw new Error(`no column ${column}`);
  return cell;
}

function cardOf(code: string, label?: string): HTMLElement {
  const card = within(cards(label))
    .getAllByRole('listitem')
    .find((item) => item.textContent?.startsWith(`${code}　`));
  if (!card) throw new Error(`no card for ${code}`);
  return card;
}

// A card's values by the names shown above them.
const cardFields = (card: HTMLElement) =>
  Object.fromEntries(
    Array.from(card.querySelectorAll('dt'), (name) => [
      name.textContent,
      name.nextElementSibling?.textContent,
    ]),
  );

const type = (element: HTMLElement, value: string) =>
  fireEvent.change(element, { target: { value } });
const field = (box: HTMLElement, label: string) => within(box).getByLabelText(label);

async function addItem(itemLabel: string, title: string) {
  fireEvent.click(screen.getByRole('button', { name: `＋ 新增${itemLabel}` }));
  return screen.findByRole('dialog', { name: title });
}

async function editItem(code: string, itemLabel = '窗戶') {
  fireEvent.click(within(rowOf(code, itemLabel)).getByRole('button', { name: '編輯' }));
  return screen.findByRole('dialog', { name: `${code} ${itemLabel}資料` });
}

async function press(box: HTMLElement, name: '確定' | '取消') {
  fireEvent.click(within(box).getByRole('button', { name }));
  await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
}

describe('ItemsTab with the curtain template', () => {
  test('adds windows numbered W01 to W03, each with its order lines', async () => {
    const working = showTab(curtainTemplate);
    expect(screen.getByText('尚未登錄窗戶。丈量後在這裡逐一登錄。')).toBeInTheDocument();
    expect(screen.getByText('0 面窗')).toBeInTheDocument();

    const first = await addItem('窗戶', 'W01 窗戶資料');
    expect(field(first, '空間')).toHaveValue('客廳');
    expect(field(first, '窗戶名稱')).toHaveValue('一般窗');
    expect(field(first, '寬 (cm)')).toHaveValue('');
    type(field(first, '寬 (cm)'), '180');
    type(field(first, '高 (cm)'), '210');
    type(field(first, '窗簾類型'), 'fabric');
    await press(first, '確定');

    const second = await addItem('窗戶', 'W02 窗戶資料');
    type(field(second, '空間'), '主臥');
    type(field(second, '窗簾類型'), 'roller');
    fireEvent.click(field(second, '需要馬達'));
    await press(second, '確定');

    await press(await addItem('窗戶', 'W03 窗戶資料'), '確定');

    expect(await screen.findByText('3 面窗')).toBeInTheDocument();
    expect(codesInTable()).toEqual(['W01', 'W02', 'W03']);
    expect(cellOf('W01', '寬 × 高 (cm)')).toHaveTextContent('180 × 210');
    expect(cellOf('W01', '窗簾')).toHaveTextContent('布簾');
    expect(cellOf('W03', '窗簾')).toHaveTextContent('—');
    expect(cellOf('W02', '空間／名稱')).toHaveTextContent('主臥｜一般窗');
    // The card shows every column of the row, each under its heading.
    expect(cardFields(cardOf('W02'))).toEqual({
      '寬 × 高 (cm)': '? × ?',
      窗型: '一般窗',
      窗簾: '捲簾',
      數量: '1',
      照片: '0',
    });

    const { windows, windowOrderItems } = working.current;
    expect(windows.map((item) => [item.code, item.widthCm, item.heightCm])).toEqual([
      ['W01', 180, 210],
      ['W02', 0, 0],
      ['W03', 0, 0],
    ]);
    expect(windowOrderItems.map((line) => line.label)).toEqual([
      'W01 一般窗｜軌道',
      'W01 一般窗｜布料',
      'W01 一般窗｜車縫',
      'W02 一般窗｜系統簾',
      'W02 一般窗｜馬達',
      'W03 一般窗｜待確認品項',
    ]);
  });

  test('cancelling a new window adds nothing, and the next one still gets W01', async () => {
    const working = showTab(curtainTemplate);
    const box = await addItem('窗戶', 'W01 窗戶資料');
    type(field(box, '寬 (cm)'), '150');
    fireEvent.click(within(box).getByRole('button', { name: '取消' }));
    fireEvent.click(
      within(screen.getByRole('alertdialog', { name: '要放棄尚未儲存的變更嗎？' })).getByRole(
        'button',
        { name: '放棄' },
      ),
    );
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.getByText('尚未登錄窗戶。丈量後在這裡逐一登錄。')).toBeInTheDocument();
    expect(working.current.windows).toEqual([]);
    expect(working.current.windowOrderItems).toEqual([]);
    expect(field(await addItem('窗戶', 'W01 窗戶資料'), '寬 (cm)')).toHaveValue('');
  });

  test('editing replaces the window in place and keeps its worked-on lines', async () => {
    const w01 = window('W01', { curtainType: 'fabric', widthCm: 120, heightCm: 90 });
    const record = newCaseRecord({
      id: 'x',
      customerId: 'c',
      title: '',
      windows: [w01, window('W02')],
    });
    const lines = record.windowOrderItems.map((line) =>
      line.type === 'track' ? { ...line, supplierName: '大同窗簾', ordered: true } : line,
    );
    const working = showTab(curtainTemplate, [w01, window('W02')], { windowOrderItems: lines });

    const box = await editItem('W01');
    expect(field(box, '寬 (cm)')).toHaveValue('120');
    expect(field(box, '窗簾類型')).toHaveValue('fabric');
    type(field(box, '窗戶名稱'), '落地大窗');
    type(field(box, '窗型'), 'floor');
    await press(box, '確定');

    expect(codesInTable()).toEqual(['W01', 'W02']);
    expect(cellOf('W01', '空間／名稱')).toHaveTextContent('主臥｜落地大窗');
    expect(cellOf('W01', '窗型')).toHaveTextContent('落地窗');
    const [edited] = working.current.windows;
    expect(edited).toEqual({ ...w01, name: '落地大窗', windowType: 'floor' });
    // Same lines as before: the track line keeps its supplier, and every line its old label.
    expect(working.current.windowOrderItems).toEqual(lines);

    const again = await editItem('W01');
    type(field(again, '窗簾類型'), '');
    await press(again, '確定');
    expect(cellOf('W01', '窗簾')).toHaveTextContent('—');
    expect(working.current.windows[0]?.curtainType).toBeNull();
    expect(working.current.windowOrderItems.map((line) => line.label)).toEqual([
      'W01 落地大窗｜待確認品項',
      'W02 大窗｜待確認品項',
    ]);
  });

  test('a cleared width shows "?" and is stored as 0', async () => {
    const working = showTab(curtainTemplate, [window('W01', { widthCm: 120, heightCm: 90 })]);
    const box = await editItem('W01');
    type(field(box, '寬 (cm)'), '');
    await press(box, '確定');
    expect(cellOf('W01', '寬 × 高 (cm)')).toHaveTextContent('? × 90');
    expect(cardFields(cardOf('W01'))['寬 × 高 (cm)']).toBe('? × 90');
    expect(working.current.windows[0]?.widthCm).toBe(0);
  });

  test.each<[string, number]>([
    ['', 1],
    ['3', 3],
  ])('quantity typed as %j is stored as %d', async (typed, stored) => {
    const working = showTab(curtainTemplate, [window('W01', { quantity: 2 })]);
    const box = await editItem('W01');
    expect(field(box, '數量')).toHaveValue(2);
    type(field(box, '數量'), typed);
    await press(box, '確定');
    expect(cellOf('W01', '數量')).toHaveTextContent(String(stored));
    expect(working.current.windows[0]?.quantity).toBe(stored);
  });

  test.each<[string, string, string]>([
    ['寬 (cm)', '-5', '寬請輸入有效的正數，或留空'],
    ['寬 (cm)', '0', '寬請輸入有效的正數，或留空'],
    ['高 (cm)', '1e3', '高請輸入有效的正數，或留空'],
    ['高 (cm)', '0x10', '高請輸入有效的正數，或留空'],
    ['寬 (cm)', 'Infinity', '寬請輸入有效的正數，或留空'],
    ['寬 (cm)', '2500', '尺寸不可超過 2000 公分，請確認輸入單位'],
    ['數量', '0', '數量請輸入 1 以上的整數'],
    ['數量', '1.5', '數量請輸入 1 以上的整數'],
    ['數量', '-2', '數量請輸入 1 以上的整數'],
  ])(
    '%s typed as %j is refused beside the field and beside "確定"',
    async (label, typed, reason) => {
      const working = showTab(curtainTemplate, [window('W01', { widthCm: 120, heightCm: 90 })]);
      const before = working.current;
      const box = await editItem('W01');
      const input = field(box, label);
      expect(input).not.toHaveAttribute('aria-invalid');
      type(input, typed);
      expect(input).toHaveAttribute('aria-invalid', 'true');
      expect(input).toHaveAccessibleDescription(reason);
      const confirm = within(box).getByRole('button', { name: '確定' });
      expect(confirm).toBeDisabled();
      const beside = label === '寬 (cm)' && reason.startsWith('尺寸') ? `寬：${reason}` : reason;
      expect(confirm).toHaveAccessibleDescription(beside);
      expect(within(box).getByText(beside, { selector: '.ui-refusal' })).toBeVisible();
      fireEvent.click(confirm);
      expect(working.current).toBe(before);

      type(input, label === '數量' ? '2' : '150');
      expect(input).not.toHaveAttribute('aria-invalid');
      expect(confirm).toBeEnabled();
      expect(confirm).not.toHaveAttribute('aria-describedby');
      await press(box, '確定');
      expect(working.current.windows[0]).toMatchObject(
        label === '數量'
          ? { quantity: 2 }
          : { [label === '寬 (cm)' ? 'widthCm' : 'heightCm']: 150 },
      );
    },
  );

  test('the quantity takes whole numbers from 1 up', async () => {
    showTab(curtainTemplate, [window('W01')]);
    const quantity = field(await editItem('W01'), '數量');
    expect(quantity).toHaveAttribute('min', '1');
    expect(quantity).toHaveAttribute('step', '1');
  });

  test('sizes are read as quick measurement reads them, in the unit chosen in the form', async () => {
    const working = showTab(curtainTemplate, [window('W01', { widthCm: 120, heightCm: 90 })]);
    const box = await editItem('W01');
    expect(field(box, '輸入單位')).toHaveValue('cm');
    type(field(box, '寬 (cm)'), '１８０．５');
    type(field(box, '輸入單位'), 'mm');
    // What was typed follows the unit, so it still says the same size.
    expect(field(box, '寬 (mm)')).toHaveValue('1805');
    expect(field(box, '高 (mm)')).toHaveValue('900');
    type(field(box, '高 (mm)'), '2400');
    fireEvent.click(field(box, '有窗簾盒'));
    type(field(box, '窗簾盒寬 (mm)'), '15cm');
    await press(box, '確定');
    expect(working.current.windows[0]).toMatchObject({
      widthCm: 180.5,
      heightCm: 240,
      boxWidthCm: 15,
    });
    // The form opens in centimetres again.
    expect(field(await editItem('W01'), '寬 (cm)')).toHaveValue('180.5');
  });

  test('a hidden box size that makes no sense does not hold the form back', async () => {
    const working = showTab(curtainTemplate, [window('W01', { boxWidthCm: 15 })]);
    const box = await editItem('W01');
    fireEvent.click(field(box, '有窗簾盒'));
    type(field(box, '窗簾盒寬 (cm)'), 'abc');
    expect(within(box).getByRole('button', { name: '確定' })).toBeDisabled();
    fireEvent.click(field(box, '有窗簾盒'));
    await press(box, '確定');
    expect(working.current.windows[0]).toMatchObject({ hasCurtainBox: false, boxWidthCm: 15 });
  });

  test('the box sizes show only while "有窗簾盒" is ticked, and unticking keeps them', async () => {
    const working = showTab(curtainTemplate, [window('W01')]);
    const box = await editItem('W01');
    expect(within(box).queryByLabelText('窗簾盒寬 (cm)')).toBeNull();
    fireEvent.click(field(box, '有窗簾盒'));
    type(field(box, '窗簾盒寬 (cm)'), '15');
    type(field(box, '窗簾盒深 (cm)'), '12');
    fireEvent.click(field(box, '有窗簾盒'));
    expect(within(box).queryByLabelText('窗簾盒深 (cm)')).toBeNull();
    fireEvent.click(field(box, '落地'));
    await press(box, '確定');
    expect(working.current.windows[0]).toMatchObject({
      hasCurtainBox: false,
      boxWidthCm: 15,
      boxDepthCm: 12,
      isFloorToCeiling: true,
    });
  });

  test('deleting removes the window and its order lines at once', async () => {
    const working = showTab(curtainTemplate, [
      window('W01'),
      window('W02', { curtainType: 'fabric' }),
      window('W03'),
    ]);
    fireEvent.click(within(rowOf('W02')).getByRole('button', { name: '刪除' }));
    await waitFor(() => expect(codesInTable()).toEqual(['W01', 'W03']));
    fireEvent.click(within(cardOf('W03')).getByRole('button', { name: '刪除' }));
    await waitFor(() => expect(codesInTable()).toEqual(['W01']));
    expect(screen.getByText('1 面窗')).toBeInTheDocument();
    expect(working.current.windows.map((item) => item.code)).toEqual(['W01']);
    expect(working.current.windowOrderItems.map((line) => line.windowId)).toEqual(['id-W01']);
  });
  test('a deletion says what went with it, and 復原 puts all of it back in place', async () => {
    const working = showTab(curtainTemplate, [
      window('W01'),
      window('W02', { curtainType: 'fabric' }),
      window('W03'),
    ]);
    const before = working.current;
    const lines = before.windowOrderItems.filter((line) => line.windowId === 'id-W02').length;
    expect(lines).toBeGreaterThan(1);
    fireEvent.click(within(rowOf('W02')).getByRole('button', { name: '刪除' }));
    const notices = screen.getByRole('list', { name: 'notices' });
    const notice = await within(notices).findByText(`已刪除 W02，同時刪除 ${lines} 筆下單項目`);
    fireEvent.click(within(notice).getByRole('button', { name: '復原' }));
    await waitFor(() => expect(codesInTable()).toEqual(['W01', 'W02', 'W03']));
    expect(working.current.windows).toEqual(before.windows);
    expect(working.current.windowOrderItems).toEqual(before.windowOrderItems);
    expect(within(notices).queryByRole('button', { name: '復原' })).toBeNull();
  });
});

describe('ItemsTab with the generic template', () => {
  test('speaks of work items and shows no curtain fields', async () => {
    const working = showTab(genericTemplate);
    expect(screen.getByText('尚未登錄項目。丈量後在這裡逐一登錄。')).toBeInTheDocument();

    const box = await addItem('項目', 'I01 項目資料');
    expect(field(box, '項目名稱')).toHaveValue('');
    expect(field(box, '項目名稱')).toHaveAttribute('placeholder', '例：鞋櫃、廚房給水配管');
    for (const label of ['窗型', '窗簾類型', '安裝方式', '操作方式', '需要馬達', '備註']) {
      expect(within(box).queryByLabelText(label)).toBeNull();
    }
    type(field(box, '項目名稱'), '鞋櫃');
    type(field(box, '規格／備註'), '系統板 18mm');
    await press(box, '確定');

    expect(await screen.findByText('1 個項目')).toBeInTheDocument();
    const headers = within(table('項目'))
      .getAllByRole('columnheader')
      .map((header) => header.textContent);
    expect(headers).toEqual(['編號', '空間／名稱', '寬 × 高 (cm)', '數量', '照片', '']);
    // Matched raw: Testing Library would fold the full-width space after the code into a plain one.
    expect(cardOf('I01', '項目').textContent).toMatch(/^I01　客廳｜鞋櫃寬/);
    expect(cardFields(cardOf('I01', '項目'))).toEqual({
      '寬 × 高 (cm)': '? × ?',
      數量: '1',
      照片: '0',
    });
    expect(working.current.windows[0]).toMatchObject({ code: 'I01', note: '系統板 18mm' });
    expect(working.current.windowOrderItems).toEqual([]);
  });

  test('adding and editing leave the hand-made order lines; deleting takes only its own', async () => {
    const attached = newOrderItem({ id: 'id-I01' }, 'system', '系統櫃板材');
    const loose = newOrderItem({ id: '' }, 'system', '五金雜項');
    const working = showTab(genericTemplate, [window('I01', { name: '鞋櫃' })], {
      windowOrderItems: [attached, loose],
    });

    await press(await addItem('項目', 'I02 項目資料'), '確定');
    const box = await editItem('I01', '項目');
    type(field(box, '數量'), '2');
    await press(box, '確定');
    expect(await screen.findByText('2 個項目')).toBeInTheDocument();
    expect(working.current.windows[0]?.quantity).toBe(2);
    expect(working.current.windowOrderItems).toEqual([attached, loose]);

    fireEvent.click(within(rowOf('I01', '項目')).getByRole('button', { name: '刪除' }));
    await waitFor(() => expect(codesInTable('項目')).toEqual(['I02']));
    expect(working.current.windowOrderItems).toEqual([loose]);
  });
});
