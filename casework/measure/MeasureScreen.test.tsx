import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { newCaseRecord, newCaseWindow, newCustomer } from '../../core/builders';
import { newOrderItem } from '../../core/order-items';
import type { CasePhoto, CaseRecord, CaseWindow, Customer } from '../../core/records';
import { CaseRepository } from '../../core/repository';
import { jpegBytes } from '../../e2e/fixtures/images.mjs';
import type { WatchedStorage } from '../../state/testing';
import { hasUnsavedEdits } from '../../state/unsaved-edits';
import { renderInFolder } from '../testing';
import { MeasureScreen } from './MeasureScreen';
import { measureUnitKey } from './remembered-unit';

const caseId = 'VSC-20260910-0001';
const folder = `${caseId}_王小姐`;
const inCase = (path: string) => `cases/${folder}/${path}`;
const casePath = inCase('case.json');
const jpeg = new Uint8Array(jpegBytes(40, 30));

const photoEntry = (id: string): CasePhoto => ({
  id,
  relativePath: `photos/${id}.jpg`,
  fileName: `${id}.jpg`,
  mimeType: 'image/jpeg',
  size: jpeg.length,
  note: '',
  createdAt: '2026-09-11T01:00:00.000Z',
  category: 'front',
  width: 40,
  height: 30,
});

const item = (code: string, fields: Partial<CaseWindow> = {}) =>
  newCaseWindow({
    id: `id-${code}`,
    code,
    room: '主臥',
    name: '大窗',
    widthCm: 100,
    heightCm: 150,
    ...fields,
  });

// The screen over a folder whose first case has these windows, with their photo files in place.
async function openScreen(windows: CaseWindow[] = [], fields: Partial<CaseRecord> = {}) {
  const opened = await renderInFolder(<MeasureScreen />, {
    cases: [{ title: '王宅', windows, ...fields }, { title: '李宅' }],
    prepare: async (storage) => {
      for (const photo of windows.flatMap((window) => window.photos))
        await storage.writeBytes(inCase(photo.relativePath), jpeg);
    },
  });
  opened.storage.changes.length = 0;
  return opened;
}

const storedCase = async (storage: WatchedStorage): Promise<CaseRecord> =>
  JSON.parse((await storage.readText(casePath)) ?? 'null');
const storedCustomers = async (storage: WatchedStorage): Promise<Customer[]> =>
  JSON.parse((await storage.readText('customers.json')) ?? 'null').customers;

const type = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
const tick = (label: string) => fireEvent.click(screen.getByRole('checkbox', { name: label }));
const pick = (label: string, ...files: File[]) =>
  fireEvent.change(screen.getByLabelText(label), { target: { files } });
const photoFile = (name = 'IMG_0012.jpg', fields: { type?: string; size?: number } = {}) => {
  const file = new File([jpeg as BlobPart], name, { type: fields.type ?? 'image/jpeg' });
  if (fields.size) Object.defineProperty(file, 'size', { value: fields.size });
  return file;
};
const notices = () => within(screen.getByRole('list', { name: 'notices' }));
const measured = () => screen.getByRole('region', { name: '已量清單' });
const rowOf = (code: string) =>
  within(measured())
    .getAllByRole('listitem')
    .find((row) => row.textContent?.startsWith(`${code}\u3000`)) as HTMLElement;
const pendingNames = () =>
  within(screen.getByRole('list', { name: '待存照片' }))
    .getAllByRole('listitem')
    .map((row) => row.firstChild?.textContent);
const openCase = () => type('丈量案件', caseId);
const saveButton = () => screen.getByRole('button', { name: /^(儲存並量下一扇|更新 W\d+)$/ });
const idle = () => waitFor(() => expect(screen.getByLabelText('丈量案件')).toBeEnabled());

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('choosing a case', () => {
  test('offers every case after the two choices, and shows the form only for a case', async () => {
    await openScreen();
    const options = within(screen.getByLabelText('丈量案件')).getAllByRole('option');
    expect(options.map((option) => option.textContent)).toEqual([
      '請選擇案件',
      '＋ 現場開新案件',
      expect.stringMatching(/（VSC-20260910-000[12]）$/),
      expect.stringMatching(/（VSC-20260910-000[12]）$/),
    ]);
    expect(screen.getByRole('option', { name: '王宅（VSC-20260910-0001）' })).toBeInTheDocument();
    expect(screen.queryByRole('group', { name: /^新增第/ })).toBeNull();
    openCase();
    expect(screen.getByRole('group', { name: '新增第 1 扇' })).toBeInTheDocument();
    expect(within(measured()).getByText('尚未丈量')).toBeInTheDocument();
  });

  // The folder holds 王小姐 without a phone and 王小姐 at 0912345678.
  test.each([
    ['no phone reuses the one without a phone', '', 2, ''],
    ['the same phone typed otherwise reuses that one', '0912-345-678', 2, '0912345678'],
    ['another phone makes a new one', '0933 111 222', 3, '0933 111 222'],
  ])('opening a case on site: %s', async (_, phone, customers, customerPhone) => {
    const { storage } = await renderInFolder(<MeasureScreen />, {
      prepare: async (storage) => {
        const repo = new CaseRepository(storage);
        const settings = await repo.loadSettings();
        if (settings) await repo.saveSettings({ ...settings, assignees: ['小陳', '阿明'] });
        await repo.upsertCustomer(newCustomer({ name: '王小姐', phone: '0912345678' }));
      },
    });
    type('丈量案件', '__new__');
    expect(screen.getByLabelText('新案件客戶姓名')).toHaveFocus();
    const create = screen.getByRole('button', { name: '建立案件並開始丈量' });
    expect(create).toBeDisabled();
    type('新案件客戶姓名', ' 王小姐 ');
    type('新案件電話', phone);
    type('新案件地址', ' 台北市信義路 1 號 ');
    fireEvent.click(create);

    expect(await screen.findByRole('group', { name: '新增第 1 扇' })).toBeInTheDocument();
    const selector = screen.getByLabelText('丈量案件') as HTMLSelectElement;
    const created = JSON.parse(
      (await storage.readText(`cases/${selector.value}_王小姐/case.json`)) ?? 'null',
    );
    const stored = await storedCustomers(storage);
    expect(stored).toHaveLength(customers);
    expect(created).toMatchObject({
      title: '王小姐 窗簾',
      address: '台北市信義路 1 號',
      assignedTo: '小陳',
      customerId: stored.find((customer) => customer.phone === customerPhone)?.id,
    });
  });
});

describe('the case choice', () => {
  // 王宅 and 林宅 are open, 李宅 closed and 張宅 cancelled; 陳宅 belongs to 陳先生, whose phone is
  // 0933-111-222, and lies in 台中.
  async function openFolderOfFive() {
    return renderInFolder(<MeasureScreen />, {
      cases: [
        { title: '王宅' },
        { title: '李宅', status: 'closed' },
        { title: '張宅', status: 'cancelled', address: '台中市北區' },
        { title: '林宅', status: 'installation-scheduled' },
      ],
      prepare: async (storage) => {
        const repo = new CaseRepository(storage, () => '2026-09-01T02:00:00.000Z');
        const chen = await repo.upsertCustomer(
          newCustomer({ name: '陳先生', phone: '0933-111-222' }),
        );
        const record = newCaseRecord({
          id: 'VSC-20260910-0005',
          customerId: chen.id,
          title: '陳宅',
          address: '台中市西屯區',
        });
        await repo.saveCase(record, chen.name, null);
      },
    });
  }
  const offered = () =>
    within(screen.getByLabelText('丈量案件'))
      .getAllByRole('option')
      .slice(2)
      .map((option) => option.textContent?.replace(/（.*$/, ''));
  const search = (text: string) => type('搜尋案件', text);

  test('lists the open cases, and the closed and cancelled ones after them when asked', async () => {
    await openFolderOfFive();
    expect(offered().sort()).toEqual(['林宅', '王宅', '陳宅'].sort());
    const finished = screen.getByRole('checkbox', { name: '顯示已結案' });
    expect(finished).not.toBeChecked();
    fireEvent.click(finished);
    const shown = offered();
    expect(shown).toHaveLength(5);
    expect(shown.slice(0, 3).sort()).toEqual(['林宅', '王宅', '陳宅'].sort());
    expect(shown.slice(3).sort()).toEqual(['張宅', '李宅'].sort());
    const group = within(screen.getByLabelText('丈量案件')).getByRole('group', {
      name: '已結案／已取消',
    });
    expect(within(group).getAllByRole('option')).toHaveLength(2);
  });

  test.each([
    ['the case number', '0005', ['陳宅']],
    ['the customer', '陳先生', ['陳宅']],
    ['the phone without dashes', '0933111222', ['陳宅']],
    ['the phone as stored', '0933-111', ['陳宅']],
    ['the address', '台中', ['陳宅']],
    ['the address, with finished cases hidden', '北區', []],
  ])('is searched by %s (%j)', async (_by, text, titles) => {
    await openFolderOfFive();
    search(text);
    expect(offered()).toEqual(titles);
    expect(screen.getByRole('status')).toHaveTextContent(
      titles.length > 0 ? `符合 ${titles.length} 件` : '沒有符合的案件',
    );
  });

  test('a search leaves the case being measured in the selector', async () => {
    await openFolderOfFive();
    openCase();
    search('陳先生');
    expect(screen.getByLabelText('丈量案件')).toHaveValue(caseId);
    expect(offered().sort()).toEqual(['王宅', '陳宅'].sort());
    expect(screen.getByRole('group', { name: '新增第 1 扇' })).toBeInTheDocument();
  });
});

describe('the unit', () => {
  test('the unit last chosen on this computer is where the screen starts', async () => {
    await openScreen();
    openCase();
    expect(screen.getByLabelText('丈量單位')).toHaveValue('cm');
    type('丈量單位', 'mm');
    expect(localStorage.getItem(measureUnitKey)).toBe('mm');
    cleanup();

    await openScreen();
    openCase();
    expect(screen.getByLabelText('丈量單位')).toHaveValue('mm');
    expect(screen.getByLabelText('丈量寬度')).toHaveAttribute('placeholder', '例如1800');
  });

  test('without storage on this computer the screen starts in cm and the unit still changes', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('storage denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('storage denied');
    });
    const { storage } = await openScreen();
    openCase();
    expect(screen.getByLabelText('丈量單位')).toHaveValue('cm');
    type('丈量單位', 'mm');
    expect(screen.getByLabelText('丈量單位')).toHaveValue('mm');
    type('丈量寬度', '1800');
    type('丈量高度', '2400');
    fireEvent.click(saveButton());
    expect(await screen.findByText('已儲存 客廳・W01：180 × 240 公分，0 張照片')).toBeVisible();
    expect((await storedCase(storage)).windows[0]?.widthCm).toBe(180);
  });

  test.each([
    {
      unit: 'cm',
      width: '1800',
      height: '240',
      asked:
        '以下尺寸看起來不像所選的單位：\n寬 1800 公分（超過 600 公分，像是以毫米量的）\n確定照這樣儲存嗎？',
      stored: [1800, 240],
    },
    {
      unit: 'mm',
      width: '1800',
      height: '5',
      asked:
        '以下尺寸看起來不像所選的單位：\n高 5 毫米（不到 10 毫米，像是以公分量的）\n確定照這樣儲存嗎？',
      stored: [180, 0.5],
    },
  ])('$width × $height in $unit is asked about before it is saved', async (row) => {
    const { storage } = await openScreen();
    openCase();
    type('丈量單位', row.unit);
    type('丈量寬度', row.width);
    type('丈量高度', row.height);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false);
    fireEvent.click(saveButton());
    expect(confirm).toHaveBeenCalledWith(row.asked);
    expect(storage.changes).toEqual([]);
    expect(screen.getByLabelText('丈量寬度')).toHaveValue(row.width);

    confirm.mockReturnValueOnce(true);
    fireEvent.click(saveButton());
    expect(await screen.findByText(/^已儲存 客廳・W01/)).toBeVisible();
    const stored = (await storedCase(storage)).windows[0];
    expect([stored?.widthCm, stored?.heightCm]).toEqual(row.stored);
    expect(confirm).toHaveBeenCalledTimes(2);
  });

  test('a size that looks like its unit is saved without a question', async () => {
    await openScreen();
    openCase();
    const confirm = vi.spyOn(window, 'confirm');
    type('丈量寬度', '600');
    type('丈量高度', '240');
    fireEvent.click(saveButton());
    expect(await screen.findByText(/^已儲存 客廳・W01/)).toBeVisible();
    expect(confirm).not.toHaveBeenCalled();
  });
});

describe('saving a window', () => {
  test('in mm with full-width digits and a photo: stored, reported, and the curtain details carried over', async () => {
    const { storage } = await openScreen();
    openCase();
    type('丈量房間', '主臥');
    type('丈量單位', 'mm');
    expect(screen.getByLabelText('丈量寬度')).toHaveAttribute('placeholder', '例如1800');
    type('丈量寬度', '１８０５');
    type('丈量高度', '2400');
    type('丈量數量', '２');
    type('窗簾種類', 'roller');
    tick('有窗簾盒');
    expect(screen.getByText('窗簾盒寬（毫米）')).toBeInTheDocument();
    type('窗簾盒寬', '2000');
    pick('選取丈量照片', photoFile());
    expect(pendingNames()).toEqual(['IMG_0012.jpg']);
    fireEvent.click(saveButton());

    expect(
      await screen.findByText('已儲存 主臥・W01：180.5 × 240 公分 × 2，1 張照片'),
    ).toBeInTheDocument();
    const stored = await storedCase(storage);
    expect(stored.windows).toEqual([
      expect.objectContaining({
        code: 'W01',
        room: '主臥',
        name: '窗戶',
        widthCm: 180.5,
        heightCm: 240,
        quantity: 2,
        curtainType: 'roller',
        hasCurtainBox: true,
        boxWidthCm: 200,
        boxDepthCm: 0,
        photos: [
          expect.objectContaining({
            relativePath: 'photos/W01_IMG_0012.jpg',
            fileName: 'IMG_0012.jpg',
            note: '快速丈量現場照片',
            category: 'front',
            width: 0,
            height: 0,
          }),
        ],
      }),
    ]);
    expect(await storage.readBytes(inCase('photos/W01_IMG_0012.jpg'))).toEqual(jpeg);
    expect(stored.windowOrderItems.map((line) => [line.windowId, line.type])).toEqual([
      [stored.windows[0]?.id, 'system'],
    ]);

    expect(screen.getByRole('group', { name: '新增第 2 扇' })).toBeInTheDocument();
    expect(screen.getByLabelText('丈量房間')).toHaveValue('主臥');
    expect(screen.getByLabelText('丈量單位')).toHaveValue('mm');
    expect(screen.getByLabelText('窗簾種類')).toHaveValue('roller');
    expect(screen.getByLabelText('丈量寬度')).toHaveValue('');
    expect(screen.getByLabelText('丈量數量')).toHaveValue('1');
    expect(screen.getByRole('checkbox', { name: '有窗簾盒' })).not.toBeChecked();
    expect(screen.queryByRole('list', { name: '待存照片' })).toBeNull();
    expect(within(measured()).getByText('共 1 筆，數量合計 2')).toBeInTheDocument();
    expect(
      within(rowOf('W01')).getByText('180.5 × 240 cm × 2｜捲簾｜未定｜1 張照片'),
    ).toBeVisible();
  });

  test('takes the smallest free code and keeps the order lines already tracked', async () => {
    const ordered = {
      ...newOrderItem({ id: 'id-W01' }, 'system', 'W01 大窗｜系統簾'),
      ordered: true,
    };
    const { storage } = await openScreen(
      [item('W01', { curtainType: 'roller' }), item('W02'), item('W04')],
      { windowOrderItems: [ordered] },
    );
    openCase();
    expect(screen.getByRole('group', { name: '新增第 4 扇' })).toBeInTheDocument();
    type('丈量寬度', '90');
    type('丈量高度', '120');
    fireEvent.click(saveButton());
    expect(await screen.findByText(/^已儲存 客廳・W03：90 × 120 公分，0 張照片$/)).toBeVisible();
    const stored = await storedCase(storage);
    expect(stored.windows.map((window) => window.code)).toEqual(['W01', 'W02', 'W04', 'W03']);
    expect(stored.windowOrderItems[0]).toEqual(ordered);
    expect(stored.windowOrderItems.map((line) => line.windowId)).toEqual([
      'id-W01',
      'id-W02',
      'id-W04',
      stored.windows[3]?.id,
    ]);
  });

  // Refused as typed, beside the field and beside the save button, which stays off: nothing is
  // written and nothing typed or picked is lost. (Before, the button stayed on and a notice
  // told the reason after it was pressed.)
  test.each([
    ['丈量房間', ' ', '請填寫房間名稱', '房間：請填寫房間名稱'],
    ['丈量寬度', '-5', '請輸入有效的正數尺寸', '寬：請輸入有效的正數尺寸'],
    ['丈量寬度', '1e3', '請輸入有效的正數尺寸', '寬：請輸入有效的正數尺寸'],
    ['丈量高度', '0x10', '請輸入有效的正數尺寸', '高：請輸入有效的正數尺寸'],
    ['丈量高度', 'Infinity', '請輸入有效的正數尺寸', '高：請輸入有效的正數尺寸'],
    [
      '丈量寬度',
      '2500',
      '尺寸不可超過 2000 公分，請確認輸入單位',
      '寬：尺寸不可超過 2000 公分，請確認輸入單位',
    ],
    ['丈量數量', '1.5', '數量請輸入 1 以上的整數', '數量請輸入 1 以上的整數'],
    ['丈量數量', '0', '數量請輸入 1 以上的整數', '數量請輸入 1 以上的整數'],
  ])(
    '%s typed as %j is refused with %s, and nothing is written',
    async (label, typed, reason, beside) => {
      const { storage } = await openScreen();
      openCase();
      type('丈量寬度', '180');
      type('丈量高度', '240');
      expect(screen.getByLabelText(label)).not.toHaveAttribute('aria-invalid');
      type(label, typed);
      pick('選取丈量照片', photoFile());
      const field = screen.getByLabelText(label);
      expect(field).toHaveAttribute('aria-invalid', 'true');
      expect(field).toHaveAccessibleDescription(reason);
      expect(saveButton()).toBeDisabled();
      expect(saveButton()).toHaveAccessibleDescription(beside);
      fireEvent.click(saveButton());
      fireEvent.keyDown(screen.getByLabelText('丈量高度'), { key: 'Enter', ctrlKey: true });
      expect(storage.changes).toEqual([]);
      expect(pendingNames()).toEqual(['IMG_0012.jpg']);
      expect(screen.getByLabelText('丈量高度')).toHaveValue(label === '丈量高度' ? typed : '240');
    },
  );

  test('the box sizes are refused only while the box is ticked', async () => {
    await openScreen();
    openCase();
    type('丈量寬度', '180');
    type('丈量高度', '240');
    tick('有窗簾盒');
    type('窗簾盒深', '-3');
    expect(screen.getByLabelText('窗簾盒深')).toHaveAccessibleDescription(
      '窗簾盒深請輸入有效的正數，或留空',
    );
    expect(saveButton()).toBeDisabled();
    tick('有窗簾盒');
    expect(saveButton()).toBeEnabled();
  });

  test('a unit written after the number is taken, whatever unit is chosen', async () => {
    const { storage } = await openScreen();
    openCase();
    type('丈量寬度', '１８００mm');
    type('丈量高度', '240 公分');
    fireEvent.click(saveButton());
    expect(await screen.findByText('已儲存 客廳・W01：180 × 240 公分，0 張照片')).toBeVisible();
    expect((await storedCase(storage)).windows[0]).toMatchObject({ widthCm: 180, heightCm: 240 });
  });

  test('a photo that cannot be written is reported and the input stays for a retry', async () => {
    const { storage } = await openScreen();
    vi.spyOn(storage, 'writeBytes').mockRejectedValue(new Error('磁碟已滿'));
    openCase();
    type('丈量寬度', '180');
    type('丈量高度', '240');
    pick('拍攝丈量照片', photoFile());
    fireEvent.click(saveButton());
    expect(await notices().findByText('磁碟已滿')).toBeInTheDocument();
    await idle();
    expect((await storedCase(storage)).windows).toEqual([]);
    expect(screen.getByLabelText('丈量寬度')).toHaveValue('180');
    expect(pendingNames()).toEqual(['IMG_0012.jpg']);
  });

  test('while it runs, the selector, the form and the list are disabled', async () => {
    const { storage } = await openScreen([item('W01')]);
    let release = () => {};
    const gate = new Promise<void>((resolve) => {
      release = resolve;
    });
    const write = storage.writeBytes.bind(storage);
    vi.spyOn(storage, 'writeBytes').mockImplementation(async (path, bytes) => {
      await gate;
      await write(path, bytes);
    });
    openCase();
    type('丈量寬度', '180');
    type('丈量高度', '240');
    pick('選取丈量照片', photoFile());
    fireEvent.click(saveButton());
    expect(await screen.findByRole('button', { name: '儲存中…' })).toBeDisabled();
    expect(screen.getByLabelText('丈量案件')).toBeDisabled();
    expect(screen.getByLabelText('丈量寬度')).toBeDisabled();
    expect(within(rowOf('W01')).getByRole('button', { name: '刪除' })).toBeDisabled();
    release();
    expect(await screen.findByText(/^已儲存 客廳・W02/)).toBeVisible();
    expect(screen.getByLabelText('丈量寬度')).toBeEnabled();
  });
});

describe('keys in the window form', () => {
  const field = (label: string) => screen.getByLabelText(label);
  // True when the key's default action (the form's own submit) was left to the browser.
  const enter = (label: string, keys: { ctrlKey?: boolean; metaKey?: boolean } = {}) =>
    fireEvent.keyDown(field(label), { key: 'Enter', ...keys });

  test.each([
    { box: false, order: ['丈量房間', '窗戶名稱', '丈量寬度', '丈量高度', '丈量數量'] },
    {
      box: true,
      order: ['丈量房間', '窗戶名稱', '丈量寬度', '丈量高度', '丈量數量', '窗簾盒寬', '窗簾盒深'],
    },
  ])(
    'Enter walks the typed fields in order, then to the save button (box fields shown: $box)',
    async (row) => {
      const { storage } = await openScreen();
      openCase();
      if (row.box) tick('有窗簾盒');
      type('丈量寬度', '180');
      type('丈量高度', '240');
      for (const [index, label] of row.order.entries()) {
        field(label).focus();
        expect(enter(label)).toBe(false);
        const next = row.order[index + 1];
        expect(next ? field(next) : saveButton()).toHaveFocus();
      }
      expect(storage.changes).toEqual([]);
      expect(within(measured()).getByText('尚未丈量')).toBeInTheDocument();
    },
  );

  test('Enter after the last field goes back to a missing size while saving is not possible', async () => {
    const { storage } = await openScreen();
    openCase();
    type('丈量寬度', '180');
    field('丈量數量').focus();
    expect(enter('丈量數量')).toBe(false);
    expect(field('丈量高度')).toHaveFocus();
    expect(storage.changes).toEqual([]);
  });

  test('Enter in the note is a new line, not a move or a save', async () => {
    const { storage } = await openScreen();
    openCase();
    type('丈量寬度', '180');
    type('丈量高度', '240');
    field('現場備註').focus();
    expect(enter('現場備註')).toBe(true);
    expect(field('現場備註')).toHaveFocus();
    expect(storage.changes).toEqual([]);
  });

  test.each([
    { from: '現場備註', keys: { ctrlKey: true } },
    { from: '丈量高度', keys: { metaKey: true } },
  ])('$keys + Enter in $from saves the window', async ({ from, keys }) => {
    const { storage } = await openScreen();
    openCase();
    expect(enter(from, keys)).toBe(false);
    type('丈量寬度', '180');
    type('丈量高度', '240');
    expect(storage.changes).toEqual([]);
    enter(from, keys);
    expect(
      await screen.findByText('已儲存 客廳・W01：180 × 240 公分，0 張照片'),
    ).toBeInTheDocument();
    expect((await storedCase(storage)).windows.map((window) => window.widthCm)).toEqual([180]);
  });
});

describe('photos', () => {
  test.each([
    ['a 21 MB image', photoFile('big.jpg', { size: 21_000_000 })],
    ['a PDF', photoFile('plan.pdf', { type: 'application/pdf' })],
  ])('%s among images adds none of them', async (_, odd) => {
    await openScreen();
    openCase();
    pick('選取丈量照片', photoFile('a.jpg'), odd);
    expect(await notices().findByText('請選擇每張不超過20MB的照片')).toBeInTheDocument();
    expect(screen.queryByRole('list', { name: '待存照片' })).toBeNull();
  });

  test('a window with 4 stored photos takes 2 more, not a third; 移除 drops one', async () => {
    const photos = ['p1', 'p2', 'p3', 'p4'].map(photoEntry);
    await openScreen([item('W01', { photos })]);
    openCase();
    fireEvent.click(within(rowOf('W01')).getByRole('button', { name: '修改' }));
    expect(screen.getByText('已有 4 張照片（要刪照片請到案件頁）。')).toBeInTheDocument();
    pick('選取丈量照片', photoFile('a.jpg'), photoFile('b.jpg'));
    pick('拍攝丈量照片', photoFile('c.jpg'));
    expect(await notices().findByText('每扇窗最多6張照片')).toBeInTheDocument();
    expect(pendingNames()).toEqual(['a.jpg', 'b.jpg']);
    const pending = screen.getByRole('list', { name: '待存照片' });
    fireEvent.click(within(pending).getAllByRole('button', { name: '移除' })[0] as HTMLElement);
    expect(pendingNames()).toEqual(['b.jpg']);
  });
});

describe('changing and deleting a window', () => {
  test('修改 fills the form in the chosen unit and 更新 keeps the id and photos', async () => {
    const { storage } = await openScreen([
      item('W01'),
      item('W02', { quantity: 3, curtainType: 'sheer', photos: [photoEntry('p1')] }),
    ]);
    openCase();
    type('丈量單位', 'mm');
    fireEvent.click(within(rowOf('W02')).getByRole('button', { name: '修改' }));
    expect(screen.getByRole('group', { name: '修改 W02' })).toBeInTheDocument();
    expect(rowOf('W02')).toHaveAttribute('aria-current', 'true');
    expect(screen.getByLabelText('丈量寬度')).toHaveValue('1000');
    expect(screen.getByLabelText('丈量數量')).toHaveValue('3');
    expect(screen.getByLabelText('窗簾種類')).toHaveValue('sheer');
    type('丈量寬度', '1100');
    fireEvent.click(screen.getByRole('button', { name: '更新 W02' }));

    expect(
      await screen.findByText('已更新 主臥・W02：110 × 150 公分 × 3，1 張照片'),
    ).toBeInTheDocument();
    const stored = await storedCase(storage);
    expect(stored.windows[1]).toMatchObject({
      id: 'id-W02',
      code: 'W02',
      widthCm: 110,
      photos: [expect.objectContaining({ id: 'p1' })],
    });
    expect(screen.getByRole('group', { name: '新增第 3 扇' })).toBeInTheDocument();
  });

  test('取消修改 ends the change and resets the form as after a save', async () => {
    await openScreen([item('W01', { name: '東窗' })]);
    openCase();
    fireEvent.click(within(rowOf('W01')).getByRole('button', { name: '修改' }));
    expect(screen.getByLabelText('窗戶名稱')).toHaveValue('東窗');
    fireEvent.click(screen.getByRole('button', { name: '取消修改' }));
    expect(screen.getByRole('group', { name: '新增第 2 扇' })).toBeInTheDocument();
    expect(screen.getByLabelText('窗戶名稱')).toHaveValue('');
    expect(screen.getByLabelText('丈量房間')).toHaveValue('主臥');
  });

  test('刪除 stores the case without the window and its lines before the photos go', async () => {
    const windows = [item('W01', { photos: [photoEntry('p1')] }), item('W02')];
    const { storage } = await openScreen(windows, {
      windowOrderItems: windows.map((window) => newOrderItem(window, 'system', window.code)),
    });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    openCase();
    fireEvent.click(within(rowOf('W01')).getByRole('button', { name: '刪除' }));
    expect(confirm).toHaveBeenCalledWith('確定刪除 W01 主臥・大窗？\n連同 1 張照片會一起刪除。');
    expect(await screen.findByText('已刪除 W01')).toBeInTheDocument();
    expect(storage.changes).toEqual([`write ${casePath}`, `remove ${inCase('photos/p1.jpg')}`]);
    const stored = await storedCase(storage);
    expect(stored.windows.map((window) => window.code)).toEqual(['W02']);
    expect(stored.windowOrderItems.map((line) => line.windowId)).toEqual(['id-W02']);
  });

  test('a declined question, or a save refused for a newer case, leaves window and files', async () => {
    const { storage } = await openScreen([item('W01', { photos: [photoEntry('p1')] })]);
    openCase();
    vi.spyOn(window, 'confirm').mockReturnValue(false);
    fireEvent.click(within(rowOf('W01')).getByRole('button', { name: '刪除' }));
    expect(storage.changes).toEqual([]);

    const repo = new CaseRepository(storage, () => '2026-09-30T00:00:00.000Z');
    const entry = await repo.loadCase(caseId);
    if (!entry) throw new Error('no case');
    await repo.saveCase({ ...entry.record, title: '別台改的' }, '王小姐', entry.record.updatedAt);
    storage.changes.length = 0;
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    fireEvent.click(within(rowOf('W01')).getByRole('button', { name: '刪除' }));
    expect(await notices().findByText(/已被其他裝置修改/)).toBeInTheDocument();
    await idle();
    expect(await storage.exists(inCase('photos/p1.jpg'))).toBe(true);
    expect((await storedCase(storage)).windows.map((window) => window.code)).toEqual(['W01']);
  });
});

describe('what closing the window would lose', () => {
  test('a window typed or photographed and not yet saved, or being changed', async () => {
    await openScreen([item('W01')]);
    openCase();
    type('丈量單位', 'mm');
    expect(hasUnsavedEdits()).toBe(false);
    type('丈量寬度', '1805');
    expect(hasUnsavedEdits()).toBe(true);
    type('丈量單位', 'cm');
    expect(hasUnsavedEdits()).toBe(true);
    type('丈量寬度', '');
    expect(hasUnsavedEdits()).toBe(false);
    pick('選取丈量照片', photoFile());
    expect(hasUnsavedEdits()).toBe(true);
    type('丈量寬度', '180');
    type('丈量高度', '240');
    fireEvent.click(saveButton());
    expect(await screen.findByText(/^已儲存 客廳・W02/)).toBeInTheDocument();
    await waitFor(() => expect(hasUnsavedEdits()).toBe(false));

    fireEvent.click(within(rowOf('W01')).getByRole('button', { name: '修改' }));
    expect(hasUnsavedEdits()).toBe(false);
    type('窗簾種類', 'roller');
    expect(hasUnsavedEdits()).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: '取消修改' }));
    expect(hasUnsavedEdits()).toBe(false);
  });

  test('a case begun on site and not yet made', async () => {
    await openScreen();
    type('丈量案件', '__new__');
    expect(hasUnsavedEdits()).toBe(false);
    type('新案件電話', '0912-345-678');
    expect(hasUnsavedEdits()).toBe(true);
    type('新案件電話', ' ');
    expect(hasUnsavedEdits()).toBe(false);
  });
});
