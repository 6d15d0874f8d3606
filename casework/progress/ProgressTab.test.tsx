import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { newCaseWindow } from '../../core/builders';
import { expandOrderItems } from '../../core/order-items';
import type { CaseRecord } from '../../core/records';
import { CaseRepository } from '../../core/repository';
import { newLibraryItem } from '../../quotes/library/library-rules';
import { newQuoteItem } from '../../quotes/new-quote';
import { testQuote } from '../../quotes/testing';
import type { WatchedStorage } from '../../state/testing';
import { CaseEditor } from '../editor/CaseEditor';
import { renderInFolder } from '../testing';

const caseId = 'VSC-20260910-0001';
const folder = `${caseId}_王小姐`;

async function storedCase(storage: WatchedStorage): Promise<CaseRecord> {
  return JSON.parse((await storage.readText(`cases/${folder}/case.json`)) ?? 'null');
}

const windows = [
  newCaseWindow({ id: 'w1', code: 'W01', name: '大窗', curtainType: 'fabric' }),
  newCaseWindow({
    id: 'w2',
    code: 'W02',
    name: '小窗',
    curtainType: 'roller',
    widthCm: 180,
    heightCm: 240,
  }),
];

// The shipped catalogue row of APEX R711, merged into the curtain trade's library as a system item.
const r711 = 'material-8c63c76a37f03bac3a7345d8';

type Options = Parameters<typeof renderInFolder>[1] & { factories?: string[] };

async function openTab({ factories, prepare, ...options }: Options = {}) {
  window.history.replaceState(null, '', `/?tab=${encodeURIComponent('進度與下單')}`);
  return renderInFolder(<CaseEditor caseId={caseId} onBack={() => {}} />, {
    cases: [{ title: '王宅', address: '中正路 100 號' }],
    ...options,
    prepare: async (storage) => {
      const repository = new CaseRepository(storage);
      if (factories) {
        const settings = await repository.loadSettings();
        if (settings) await repository.saveSettings({ ...settings, factories });
      }
      await prepare?.(storage);
    },
  });
}

const panel = (name: string) => within(screen.getByRole('region', { name }));
const lines = () => within(screen.getByRole('table', { name: '下單項目' }));
const save = async () => {
  fireEvent.click(screen.getByRole('button', { name: '儲存變更' }));
  await screen.findByRole('button', { name: '已儲存' });
};

afterEach(() => {
  window.history.replaceState(null, '', '/');
  delete (window as { __HOST_INTERNALS__?: unknown }).__HOST_INTERNALS__;
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('the three panels', () => {
  test.each([
    ['curtain', ['丈量', '工廠下單', '安裝']],
    ['generic', ['勘場', '叫料／下單', '施工與驗收']],
  ])('are titled by the %s trade', async (industry, [measure, factory, install]) => {
    await openTab({ industry });
    for (const name of [measure, factory, install]) {
      expect(screen.getByRole('heading', { name })).toBeInTheDocument();
    }
    expect(
      panel(measure as string).getByLabelText(`${measure}日期`, { selector: 'input' }),
    ).toBeInTheDocument();
    expect(panel(measure as string).getByLabelText(`${measure}備註`)).toHaveAccessibleDescription(
      '寫時段（例：下午 2:00–4:00）加入行事曆時會帶時間',
    );
    expect(
      panel(install as string).getByLabelText(`${install}日期`, { selector: 'input' }),
    ).toBeInTheDocument();
  });

  test('sub-statuses and dates change only their own fields, and a cleared date stores null', async () => {
    const { storage } = await openTab({
      cases: [{ title: '王宅', status: 'measurement-scheduled', factoryOrderDate: '2026-09-01' }],
    });
    fireEvent.change(panel('丈量').getByLabelText('狀態'), { target: { value: 'completed' } });
    fireEvent.change(panel('安裝').getByLabelText('安裝日期', { selector: 'input' }), {
      target: { value: '2026-10-02' },
    });
    fireEvent.change(panel('工廠下單').getByLabelText('下單日期'), { target: { value: '' } });
    fireEvent.change(panel('安裝').getByLabelText('時段'), {
      target: { value: '上午 9:00–12:00' },
    });
    await save();
    const stored = await storedCase(storage);
    expect(stored).toMatchObject({
      status: 'measurement-scheduled',
      measurementStatus: 'completed',
      installationStatus: 'pending',
      installationDate: '2026-10-02',
      installationTime: '上午 9:00–12:00',
      factoryOrderDate: null,
    });
  });

  test('the factory is picked from the settings’ list, keeping a name no longer on it', async () => {
    await openTab({ factories: ['大同板材', '東隆'], cases: [{ factoryName: '舊工廠' }] });
    const factory = panel('工廠下單').getByLabelText('工廠');
    expect(
      within(factory)
        .getAllByRole('option')
        .map((option) => option.textContent),
    ).toEqual(['未指定', '大同板材', '東隆', '舊工廠']);
    expect(factory).toHaveValue('舊工廠');
  });

  test('without factories in the settings the factory is free text', async () => {
    await openTab();
    const factory = panel('工廠下單').getByLabelText('工廠');
    expect(factory.tagName).toBe('INPUT');
  });
});

const withLibrary = async (storage: WatchedStorage) => {
  const repository = new CaseRepository(storage);
  await repository.upsertOrderLibraryItem({
    ...newLibraryItem(),
    id: 'rail',
    type: 'track',
    supplierName: '東隆',
    productName: '靜音軌道',
    productCode: 'T-200',
    unit: '尺',
    orderSpec: '雙軌',
  });
  await repository.upsertOrderLibraryItem({
    ...newLibraryItem(),
    id: 'cloth',
    type: 'fabric',
    productName: '遮光布',
    unit: '碼',
  });
  await repository.upsertOrderLibraryItem({
    ...newLibraryItem(),
    id: 'old',
    type: 'track',
    productName: '舊軌道',
    active: false,
  });
};

const row = (i: number) => within(lines().getAllByRole('row')[i + 1] as HTMLElement);
const openPicker = async (line: ReturnType<typeof row>, title: string) => {
  fireEvent.click(
    within(line.getByRole('group', { name: '資料庫品項' })).getByRole('button', {
      name: /選擇品項|更換品項/,
    }),
  );
  return within(await screen.findByRole('dialog', { name: title }));
};

describe('curtain order lines', () => {
  const curtainCase = { windows, windowOrderItems: expandOrderItems(windows) };

  test('are listed by item code with their type, and a searched item fills a line', async () => {
    const { storage } = await openTab({ cases: [curtainCase], prepare: withLibrary });
    const rows = lines().getAllByRole('row').slice(1);
    expect(rows.map((each) => within(each).getAllByRole('cell')[0]?.textContent)).toEqual([
      'W01',
      'W01',
      'W01',
      'W02',
    ]);
    const track = row(0);
    expect(rows[0]).toHaveTextContent('軌道 W01 大窗｜軌道');
    expect(track.getByRole('group', { name: '資料庫品項' })).toHaveTextContent('手動填寫／待補');
    const picker = await openPicker(track, '選擇軌道品項');
    // The fabric and the catalogue's blinds hold 遮光 too, but they are not tracks.
    fireEvent.change(picker.getByLabelText('搜尋下單品項'), { target: { value: '遮光' } });
    expect(picker.getByRole('status')).toHaveTextContent(/^符合 0 筆/);
    fireEvent.change(picker.getByLabelText('搜尋下單品項'), { target: { value: '軌道' } });
    // Track items only, and never the retired one.
    const found = within(picker.getByRole('list', { name: '符合的窗材' }));
    expect(found.getAllByRole('listitem').map((each) => each.textContent)).toEqual([
      expect.stringContaining('靜音軌道'),
    ]);
    fireEvent.click(found.getByRole('button', { name: '選用' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(track.getByRole('group', { name: '資料庫品項' })).toHaveTextContent(
      '東隆｜靜音軌道｜T-200',
    );
    expect(track.getByLabelText('供應商')).toHaveValue('東隆');
    expect(track.getByLabelText('下單規格')).toHaveValue('雙軌');
    fireEvent.change(track.getByLabelText('數量'), { target: { value: '12.5' } });
    fireEvent.click(track.getByRole('checkbox', { name: '已到貨' }));
    expect(track.getAllByRole('time')[1]).not.toHaveTextContent('—');
    await save();
    const [stored] = (await storedCase(storage)).windowOrderItems;
    expect(stored).toMatchObject({
      libraryItemId: 'rail',
      productCode: 'T-200',
      unit: '尺',
      quantity: 12.5,
      received: true,
      ordered: false,
      orderedAt: null,
    });
    expect(stored?.receivedAt).toEqual(expect.any(String));
  });

  test.each(['R711', 'ｒ７１１', '捲簾／遮光系列', '捲簾/遮光系列'])(
    'typing %j finds the catalogue row for a system line, and the area is offered once it is in 才',
    async (typed) => {
      const { storage } = await openTab({ cases: [curtainCase] });
      const blind = row(3);
      // Nothing priced per 才 yet: no suggestion.
      expect(blind.queryByRole('button', { name: /帶入 .* 才/ })).not.toBeInTheDocument();
      const picker = await openPicker(blind, '選擇系統簾品項');
      fireEvent.change(picker.getByLabelText('搜尋下單品項'), { target: { value: typed } });
      const found = within(picker.getByRole('list', { name: '符合的窗材' }));
      expect(found.getAllByRole('listitem')).toHaveLength(1);
      fireEvent.click(found.getByRole('button', { name: '選用' }));
      expect(blind.getByLabelText('品號')).toHaveValue('R711');
      expect(blind.getByLabelText('單位')).toHaveValue('才');
      // 180 × 240 cm ÷ 918.09 = 47.05… 才, offered but not filled in.
      const suggestion = blind.getByRole('button', { name: '帶入 47.1 才' });
      expect(blind.getByLabelText('數量')).toHaveValue(null);
      fireEvent.click(suggestion);
      expect(blind.getByLabelText('數量')).toHaveValue(47.1);
      await save();
      expect((await storedCase(storage)).windowOrderItems[3]).toMatchObject({
        libraryItemId: r711,
        productCode: 'R711',
        brand: 'APEX',
        quantity: 47.1,
      });
    },
  );

  test('a line linked to a retired item keeps showing it until it is set back to by hand', async () => {
    const items = curtainCase.windowOrderItems.map((line, i) =>
      i === 0 ? { ...line, libraryItemId: 'old', productName: '舊軌道', quantity: 4 } : line,
    );
    const { storage } = await openTab({
      cases: [{ ...curtainCase, windowOrderItems: items }],
      prepare: withLibrary,
    });
    const track = row(0);
    expect(track.getByRole('group', { name: '資料庫品項' })).toHaveTextContent('舊軌道（已停用）');
    const quantity = track.getByLabelText('數量');
    expect(quantity).toHaveAttribute('placeholder', '待補');
    fireEvent.change(quantity, { target: { value: '' } });
    const picker = await openPicker(track, '選擇軌道品項');
    fireEvent.click(picker.getByRole('button', { name: '改為手動填寫／待補' }));
    expect(track.getByRole('group', { name: '資料庫品項' })).toHaveTextContent('手動填寫／待補');
    await save();
    expect((await storedCase(storage)).windowOrderItems[0]).toMatchObject({
      libraryItemId: null,
      productName: '舊軌道',
      quantity: null,
    });
  });

  test('on a narrow window are cards that name their own fields', async () => {
    vi.stubGlobal('matchMedia', (query: string) => ({
      matches: query.includes('max-width'),
      addEventListener: () => {},
      removeEventListener: () => {},
    }));
    await openTab({ cases: [curtainCase] });
    expect(screen.queryByRole('table', { name: '下單項目' })).not.toBeInTheDocument();
    const cards = within(screen.getByRole('list', { name: '下單項目' })).getAllByRole('listitem');
    const motor = within(cards[3] as HTMLElement);
    expect(cards[3]).toHaveTextContent('W02系統簾 W02 小窗｜系統簾');
    expect(motor.getByLabelText('資料庫品項')).toBeInTheDocument();
    // Each box is named by a label shown above it, not by a hint that goes once it is filled.
    for (const name of ['下單規格', '供應商', '單號', '品號', '色號', '數量', '單位']) {
      const box = motor.getByLabelText(name);
      expect(box.closest('label')).toHaveTextContent(name);
      expect(box).not.toHaveAttribute('aria-label');
    }
    expect(motor.getByText('資料庫品項')).toBeInTheDocument();
    expect(motor.getByLabelText('數量')).toHaveAttribute('placeholder', '待補');
    fireEvent.click(motor.getByRole('checkbox', { name: /已下單/ }));
    expect(motor.getByRole('checkbox', { name: /已下單/ })).toBeChecked();
    expect(motor.getAllByRole('time')[0]).not.toHaveTextContent('—');
  });

  test('offer no adding or deleting, and say where lines come from when there are none', async () => {
    await openTab();
    expect(screen.queryByRole('button', { name: '＋ 新增下單項目' })).not.toBeInTheDocument();
    expect(
      screen.getByText('登錄窗戶並選擇窗簾類型後，會自動展開要下單的項目。'),
    ).toBeInTheDocument();
  });

  test('a line priced per 才 on a window without sizes is offered no area', async () => {
    const items = curtainCase.windowOrderItems.map((line) => ({ ...line, unit: '才' }));
    await openTab({ cases: [{ ...curtainCase, windowOrderItems: items }] });
    expect(row(0).queryByRole('button', { name: /才$/ })).not.toBeInTheDocument();
    expect(row(3).getByRole('button', { name: '帶入 47.1 才' })).toBeInTheDocument();
  });
});

describe('taking order lines from the signed quote', () => {
  const quoteLines = [
    newQuoteItem({ windowId: 'w1', name: '軌道', libraryItemId: 'rail', unit: '尺', quantity: 8 }),
    newQuoteItem({ windowId: 'w1', name: '布', libraryItemId: 'cloth', unit: '碼', quantity: 6 }),
    newQuoteItem({ windowId: 'w2', name: 'R711', libraryItemId: r711, unit: '才', quantity: 12.5 }),
    newQuoteItem({ windowId: null, name: '安裝費', unit: '式', quantity: 1 }),
  ];
  // The track of W01 is already ordered as "rail".
  const ordered = expandOrderItems(windows).map((line) =>
    line.type === 'track' ? { ...line, libraryItemId: 'rail', quantity: 4 } : line,
  );
  const withQuote = (status: 'accepted' | 'sent') => ({
    cases: [
      {
        windows,
        windowOrderItems: ordered,
        quotes: [testQuote(caseId, 1, { status, items: quoteLines })],
      },
    ],
    prepare: withLibrary,
  });

  test('is offered only with a signed quote', async () => {
    await openTab(withQuote('sent'));
    expect(screen.getByRole('table', { name: '下單項目' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '從報價帶入下單項目' })).not.toBeInTheDocument();
  });

  test('proposes the library lines not yet ordered, adds the ticked ones and never twice', async () => {
    const { storage } = await openTab(withQuote('accepted'));
    fireEvent.click(screen.getByRole('button', { name: '從報價帶入下單項目' }));
    let dialog = within(await screen.findByRole('dialog', { name: '從報價帶入下單項目' }));
    const boxes = dialog.getAllByRole('checkbox');
    expect(boxes.map((box) => box.closest('label')?.textContent)).toEqual(
      [
        'W01 布料｜遮光布｜6 碼',
        'W02 系統簾｜APEX｜捲簾／遮光系列｜捲簾／遮光系列 R711｜R711｜R711｜12.5 才',
      ].map((text) => expect.stringContaining(text)),
    );
    for (const box of boxes) expect(box).toBeChecked();
    fireEvent.click(boxes[0] as HTMLElement);
    fireEvent.click(dialog.getByRole('button', { name: '帶入 1 項' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(row(3).getByLabelText('品號')).toHaveValue('R711');
    expect(row(3).getByLabelText('數量')).toHaveValue(12.5);

    // A second run offers only what was left out.
    fireEvent.click(screen.getByRole('button', { name: '從報價帶入下單項目' }));
    dialog = within(await screen.findByRole('dialog', { name: '從報價帶入下單項目' }));
    expect(dialog.getAllByRole('checkbox')).toHaveLength(1);
    fireEvent.click(dialog.getByRole('button', { name: '帶入 1 項' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    fireEvent.click(screen.getByRole('button', { name: '從報價帶入下單項目' }));
    dialog = within(await screen.findByRole('dialog', { name: '從報價帶入下單項目' }));
    expect(dialog.queryAllByRole('checkbox')).toEqual([]);
    expect(dialog.getByRole('button', { name: '帶入 0 項' })).toBeDisabled();
    fireEvent.click(dialog.getByRole('button', { name: '取消' }));

    await save();
    const stored = (await storedCase(storage)).windowOrderItems;
    expect(stored.map((line) => line.id)).toEqual(ordered.map((line) => line.id));
    expect(
      stored.map((line) => [line.type, line.libraryItemId ?? null, line.quantity ?? null]),
    ).toEqual([
      ['track', 'rail', 4],
      ['fabric', 'cloth', 6],
      ['sewing', null, null],
      ['system', r711, 12.5],
    ]);
  });
});

describe('generic order lines', () => {
  test('are added with the factory of the moment, edited and deleted', async () => {
    const { storage } = await openTab({ industry: 'generic' });
    expect(screen.getByText('按「新增下單項目」登錄要叫料或下單的東西。')).toBeInTheDocument();
    fireEvent.change(panel('叫料／下單').getByLabelText('工廠'), {
      target: { value: '大同板材' },
    });
    fireEvent.click(screen.getByRole('button', { name: '＋ 新增下單項目' }));
    fireEvent.change(panel('叫料／下單').getByLabelText('工廠'), { target: { value: '別家' } });
    fireEvent.click(screen.getByRole('button', { name: '＋ 新增下單項目' }));

    const rows = lines().getAllByRole('row').slice(1);
    expect(rows.map((row) => within(row).getAllByRole('cell')[0]?.textContent)).toEqual(['?', '?']);
    expect(within(rows[0] as HTMLElement).getByLabelText('供應商')).toHaveValue('大同板材');
    expect(within(rows[1] as HTMLElement).getByLabelText('供應商')).toHaveValue('別家');
    expect(lines().queryByLabelText('資料庫品項')).not.toBeInTheDocument();
    fireEvent.change(within(rows[0] as HTMLElement).getByLabelText('項目'), {
      target: { value: 'F1 板材 6 片' },
    });
    fireEvent.click(within(rows[1] as HTMLElement).getByRole('button', { name: '刪除' }));
    await save();
    const stored = (await storedCase(storage)).windowOrderItems;
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({ windowId: '', label: 'F1 板材 6 片', type: 'system' });
  });

  test('a deleted line comes back in its place with 復原', async () => {
    const { storage } = await openTab({ industry: 'generic' });
    for (let i = 0; i < 3; i++)
      fireEvent.click(screen.getByRole('button', { name: '＋ 新增下單項目' }));
    const rows = () => lines().getAllByRole('row').slice(1);
    for (const [i, row] of rows().entries()) {
      fireEvent.change(within(row).getByLabelText('項目'), { target: { value: `料${i + 1}` } });
    }
    fireEvent.click(within(rows()[1] as HTMLElement).getByRole('button', { name: '刪除' }));
    const notices = within(screen.getByRole('list', { name: 'notices' }));
    const notice = await notices.findByText('已刪除下單項目「料2」');
    fireEvent.click(within(notice).getByRole('button', { name: '復原' }));
    await waitFor(() =>
      expect(rows().map((row) => within(row).getByLabelText('項目'))).toHaveLength(3),
    );
    await save();
    expect((await storedCase(storage)).windowOrderItems.map((line) => line.label)).toEqual([
      '料1',
      '料2',
      '料3',
    ]);
  });
});

describe('handing a date to the calendar', () => {
  test('is possible only with a date, and exports the unsaved one from the case folder', async () => {
    const invoke = vi.fn(async () => null);
    (window as { __HOST_INTERNALS__?: unknown }).__HOST_INTERNALS__ = { invoke };
    const { storage } = await openTab();
    const button = panel('丈量').getByRole('button', { name: '加入系統行事曆' });
    expect(button).toBeDisabled();
    fireEvent.change(panel('丈量').getByLabelText('丈量日期', { selector: 'input' }), {
      target: { value: '2026-09-25' },
    });
    fireEvent.change(panel('丈量').getByLabelText('丈量備註'), {
      target: { value: '下午 2:00–4:00' },
    });
    fireEvent.click(button);
    await screen.findByText('已產生行事曆事件，請在行事曆程式中確認加入');
    const path = `cases/${folder}/attachments/${caseId}_丈量.ics`;
    const text = (await storage.readText(path)) ?? '';
    expect(text).toContain('DTSTART;TZID=Asia/Taipei:20260925T140000');
    expect(invoke).toHaveBeenCalledWith('plugin:opener|open_path', {
      path: `/home/me/案件/${path}`,
    });
    // Exporting changes nothing in the case.
    expect((await storedCase(storage)).attachments).toEqual([]);
    expect(screen.getByRole('button', { name: '儲存變更' })).toBeEnabled();
  });

  test('a failure is reported with its message', async () => {
    const invoke = vi.fn(async () => {
      throw new Error('沒有可開啟 .ics 的程式');
    });
    (window as { __HOST_INTERNALS__?: unknown }).__HOST_INTERNALS__ = { invoke };
    await openTab({ cases: [{ installationDate: '2026-09-30' }] });
    fireEvent.click(panel('安裝').getByRole('button', { name: '加入系統行事曆' }));
    await waitFor(() =>
      expect(
        within(screen.getByRole('list', { name: 'notices' })).getByRole('listitem'),
      ).toHaveTextContent('沒有可開啟 .ics 的程式'),
    );
  });
});
