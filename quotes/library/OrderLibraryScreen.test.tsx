import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, test } from 'vitest';
import { renderInFolder } from '../../casework/testing';
import { catalogueStamp, catalogueToLibraryItem } from '../../core/catalogue';
import { catalogueRows } from '../../core/catalogue-data';
import type { OrderLibraryItem } from '../../core/records';
import { CaseRepository } from '../../core/repository';
import { StorageError } from '../../core/storage/folder-storage';
import { testWorld, WatchedStorage } from '../../state/testing';
import { OrderLibraryScreen } from './OrderLibraryScreen';

const stamp = '2026-09-01T02:00:00.000Z';

function item(fields: Partial<OrderLibraryItem> = {}): OrderLibraryItem {
  return {
    id: `hand-${fields.productName}`,
    type: 'fabric',
    supplierName: '',
    brand: '',
    series: '',
    productName: '晨曦布',
    productCode: '',
    colorCode: '',
    unit: '',
    orderSpec: '',
    note: '',
    active: true,
    createdAt: stamp,
    updatedAt: stamp,
    ...fields,
  };
}

const storing = (items: OrderLibraryItem[]) => async (storage: WatchedStorage) => {
  const repository = new CaseRepository(storage, () => stamp);
  const library = await repository.loadOrderLibrary();
  await repository.saveOrderLibrary(items, library.updatedAt ?? '');
};

async function storedItems(storage: WatchedStorage): Promise<OrderLibraryItem[]> {
  return JSON.parse((await storage.readText('order-library.json')) ?? '{}').items;
}

const open = (options: Parameters<typeof renderInFolder>[1] = {}) =>
  renderInFolder(<OrderLibraryScreen />, options);

const type = (element: HTMLElement, value: string) =>
  fireEvent.change(element, { target: { value } });
const search = (text: string) =>
  type(screen.getByPlaceholderText('搜尋工廠、品牌、系列、品號、色號…'), text);
const notices = () =>
  within(screen.getByRole('list', { name: 'notices' }))
    .queryAllByRole('listitem')
    .map((notice) => notice.textContent);

const columns = [
  '類別',
  '供應商',
  '品牌／系列',
  '品項名稱',
  '品號／色號',
  '單位',
  '公開牌價',
  '狀態',
];

// Plain selectors for the table and the pager: the test DOM is slow to search by role or text
// once a page of 50 rows is on screen.
function tableRows(): string[][] {
  return [...document.querySelectorAll('table tbody tr')].map((row) =>
    [...row.querySelectorAll('td')].slice(0, columns.length).map((cell) => cell.textContent ?? ''),
  );
}
const listedNames = () => tableRows().map((cells) => cells[3]);
const pager = () => {
  const found = document.querySelector<HTMLElement>('nav[aria-label="分頁"]');
  if (!found) throw new Error('no pager');
  return found;
};
const pageButton = (name: '上一頁' | '下一頁') => within(pager()).getByRole('button', { name });
const pageStatus = () => within(pager()).getByText(/^符合 \d+ 筆/).textContent;

const chip = (label: string) =>
  screen.getAllByRole('button').find((button) => button.textContent === label && button.title);
const pickCategory = (name: string) =>
  fireEvent.click(
    within(screen.getByRole('group', { name: '類型' }))
      .getAllByRole('button')
      .find((button) => button.textContent?.startsWith(`${name} `)) as HTMLElement,
  );
const dialog = (name: string) => screen.findByRole('dialog', { name });
const saveButton = (box: HTMLElement) =>
  within(box).getByRole('button', { name: /^儲存/ }) as HTMLButtonElement;
const closed = () => waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

describe('the screen', () => {
  test('another trade sees only the note that the library serves curtains', async () => {
    await open({ industry: 'generic' });
    expect(screen.getByTestId('opened')).toHaveTextContent(
      /^下單資料庫目前提供給「窗簾」行業模板使用。$/,
    );
  });

  test('names the catalogue rows this build ships and browses them by brand', async () => {
    await open();
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('窗簾下單資料庫');
    const shipped = catalogueRows.length.toLocaleString('en-US');
    expect(screen.getByText(new RegExp(`內建 ${shipped} 筆型錄品項；`))).toBeInTheDocument();
    const brands = within(screen.getByRole('group', { name: '品牌' })).getAllByRole('button');
    expect(brands[0]).toHaveAttribute('aria-pressed', 'true');
    expect(brands.map((brand) => brand.textContent)).toEqual(['APEX 3', '海星 1']);
  });

  test.each([
    {
      catalogue: [],
      query: '',
      text: '尚未建立下單品項。先新增常用工廠與產品，之後案件可直接套用。',
    },
    {
      catalogue: [],
      query: 'R711',
      text: '尚未建立下單品項。先新增常用工廠與產品，之後案件可直接套用。',
    },
    { catalogue: catalogueRows, query: '不存在', text: '沒有符合條件的品項。' },
  ])(
    'with $catalogue.length catalogue rows, "$query" shows "$text"',
    async ({ catalogue, query, text }) => {
      await open({ world: testWorld({ catalogue }) });
      search(query);
      expect(await screen.findByText(text)).toBeInTheDocument();
      expect(screen.queryByRole('table')).toBeNull();
    },
  );
});

describe('browsing', () => {
  test('a chip opens the editor on its catalogue row, every field filled in', async () => {
    await open();
    pickCategory('捲簾');
    fireEvent.click(chip('R711') as HTMLElement);
    const box = await dialog('編輯下單品項');
    const field = (label: string) => within(box).getByLabelText(label);
    expect(field('品項名稱')).toHaveFocus();
    expect(
      [
        '類別',
        '供應商／工廠',
        '品牌',
        '系列',
        '品項名稱',
        '品號',
        '色號',
        '下單單位',
        '公開牌價',
      ].map((label) => (field(label) as HTMLInputElement).value),
    ).toEqual([
      'system',
      '',
      'APEX',
      '捲簾／遮光系列',
      '捲簾／遮光系列 R711',
      'R711',
      'R711',
      '才',
      '160',
    ]);
    expect(field('牌價單位')).toHaveValue('才');
    expect(field('固定下單規格')).toHaveValue('捲簾／遮光系列');
    expect((field('內部備註') as HTMLTextAreaElement).value).toMatch(/，第 16 列$/);
    expect(field('品項可供案件選用')).toBeChecked();
  });

  test('retired items stay out until asked for, then show struck through and still open', async () => {
    await open({
      prepare: storing([
        item({
          productName: '舊捲簾',
          brand: 'APEX',
          series: '捲簾／遮光系列',
          productCode: 'OLD',
          active: false,
        }),
      ]),
    });
    expect(chip('OLD')).toBeUndefined();
    fireEvent.click(screen.getByLabelText('顯示停用品項'));
    await waitFor(() => expect(screen.getByLabelText('顯示停用品項')).toBeChecked());
    pickCategory('捲簾');
    await waitFor(() => expect(chip('OLD')).toHaveClass('catalogue-browser__item--retired'));
    fireEvent.click(chip('OLD') as HTMLElement);
    const box = await dialog('編輯下單品項');
    expect(within(box).getByLabelText('品項名稱')).toHaveValue('舊捲簾');
    expect(within(box).getByLabelText('品項可供案件選用')).not.toBeChecked();
  });
  test('a search shows the table instead; clearing it returns to the brand and category left', async () => {
    await open();
    const brandChip = (name: string) =>
      within(screen.getByRole('group', { name: '品牌' }))
        .getAllByRole('button')
        .find((button) => button.textContent?.startsWith(`${name} `));
    fireEvent.click(brandChip('海星') as HTMLElement);
    pickCategory('實木百葉');
    search('R711');
    await screen.findByRole('table');
    expect(screen.queryByRole('group', { name: '品牌' })).toBeNull();
    search(' ');
    await waitFor(() => expect(screen.queryByRole('table')).toBeNull());
    expect(brandChip('海星')).toHaveAttribute('aria-pressed', 'true');
    expect(chip('MM35-51')).toBeDefined();
  });
});

describe('searching', () => {
  const fabrics = Array.from({ length: 70 }, (_, i) =>
    item({ productName: `晨曦布 ${String(i + 1).padStart(3, '0')}` }),
  );
  const tracks = Array.from({ length: 50 }, (_, i) =>
    item({ productName: `晨曦軌 ${String(i + 1).padStart(3, '0')}`, type: 'track' }),
  );
  const namesOf = (items: OrderLibraryItem[]) => items.map((entry) => entry.productName);

  test('120 matches come in pages of 50, 50 and 20; typing goes back to page 1', async () => {
    await open({ prepare: storing([...tracks, ...fabrics]) });
    const all = namesOf([...fabrics, ...tracks]);
    search('晨曦');
    await waitFor(() => expect(pageStatus()).toBe('符合 120 筆・第 1／3 頁'));
    expect(listedNames()).toEqual(all.slice(0, 50));
    expect(pageButton('上一頁')).toBeDisabled();

    fireEvent.click(pageButton('下一頁'));
    await waitFor(() => expect(pageStatus()).toBe('符合 120 筆・第 2／3 頁'));
    expect(listedNames()).toEqual(all.slice(50, 100));
    fireEvent.click(pageButton('下一頁'));
    await waitFor(() => expect(pageStatus()).toBe('符合 120 筆・第 3／3 頁'));
    expect(listedNames()).toEqual(all.slice(100));
    expect(pageButton('下一頁')).toBeDisabled();

    search('晨曦布');
    await waitFor(() => expect(pageStatus()).toBe('符合 70 筆・第 1／2 頁'));
    expect(listedNames()).toEqual(all.slice(0, 50));
  }, 20_000);

  test('a list that shrinks below the page shown shows its last page', async () => {
    await open({ prepare: storing([...fabrics, ...tracks]) });
    search('晨曦');
    await waitFor(() => expect(pageStatus()).toBe('符合 120 筆・第 1／3 頁'));
    fireEvent.click(pageButton('下一頁'));
    fireEvent.click(pageButton('下一頁'));
    await waitFor(() => expect(pageStatus()).toBe('符合 120 筆・第 3／3 頁'));
    type(screen.getByRole('combobox', { name: '類別' }), 'fabric');
    await waitFor(() => expect(pageStatus()).toBe('符合 70 筆・第 2／2 頁'));
    expect(listedNames()).toEqual(namesOf(fabrics.slice(50)));
    type(screen.getByRole('combobox', { name: '類別' }), 'motor');
    expect(await screen.findByText('沒有符合條件的品項。')).toBeInTheDocument();
  }, 20_000);

  test('the table shows every column, with 待補 for what is unknown', async () => {
    await open({
      prepare: storing([
        item({
          type: 'track',
          supplierName: ' 大明窗飾 ',
          brand: ' 名家 ',
          series: '鋁軌／靜音',
          productName: '晨曦 蛇形軌道',
          productCode: 'T-100',
          colorCode: 'T-100-W',
          unit: '支',
          orderSpec: '固定 2 倍',
          publicListPrice: 350,
          publicListPriceUnit: '米',
        }),
        item({ productName: '晨曦 空白', active: false }),
      ]),
    });
    fireEvent.click(screen.getByLabelText('顯示停用品項'));
    search('晨曦');
    await screen.findByRole('table');
    expect(screen.getAllByRole('columnheader').map((header) => header.textContent)).toEqual([
      ...columns,
      '',
    ]);
    expect(tableRows()).toEqual([
      ['布料', '待補', '待補待補', '晨曦 空白', '待補色號 待補', '待補', '待補', '已停用'],
      [
        '軌道',
        '大明窗飾',
        '名家鋁軌／靜音',
        '晨曦 蛇形軌道固定 2 倍',
        'T-100色號 T-100-W',
        '支',
        '350 元／米',
        '使用中',
      ],
    ]);
  });

  // Full-width codes and either slash of a series find the same row, as in the quote picker.
  test.each([
    ['ｒ７１１', 'R711色號 R711'],
    ['捲簾／遮光', 'R711色號 R711'],
    ['捲簾/遮光', 'R711色號 R711'],
    ['ＵＮＩ陽光捲簾/style8810', 'UR-P37色號 UR-P37'],
  ])('%j finds the catalogue row %j', async (typed, codes) => {
    await open();
    search(typed);
    await screen.findByRole('table');
    expect(tableRows().map((cells) => cells[4])).toEqual([codes]);
  });
});

describe('the editor', () => {
  const placeholders = [
    ['供應商／工廠', '待補'],
    ['品牌', '待補'],
    ['系列', '待補'],
    ['品項名稱', '例：遮光布、蛇形簾軌道、蜂巢簾'],
    ['品號', '待補'],
    ['色號', '待補'],
    ['下單單位', '例：才、碼、米、組、支'],
    ['牌價單位', '例：才'],
  ];

  test('a new item opens empty, and a blank product name cannot be saved', async () => {
    await open();
    fireEvent.click(screen.getByRole('button', { name: '＋ 新增品項' }));
    const box = await dialog('新增下單品項');
    const field = (label: string) => within(box).getByLabelText(label);
    expect(field('品項名稱')).toHaveFocus();
    expect(placeholders.map(([label]) => field(label ?? '').getAttribute('placeholder'))).toEqual(
      placeholders.map(([, text]) => text),
    );
    expect(field('類別')).toHaveValue('fabric');
    expect(field('公開牌價')).toHaveAccessibleDescription('依型錄，非採購成本；未知請留空。');
    expect(field('公開牌價')).toHaveAttribute('min', '0');
    expect(field('固定下單規格')).toHaveAccessibleDescription(
      '例如固定倍數、車縫方式、軌道型號；未知內容請留空，畫面會顯示待補。',
    );
    expect(saveButton(box)).toBeDisabled();
    type(field('品項名稱'), ' \u3000 ');
    expect(saveButton(box)).toBeDisabled();
    type(field('品項名稱'), '遮光布');
    expect(saveButton(box)).toBeEnabled();
  });

  test('a new item saved without touching the price has no list price fields', async () => {
    const { storage } = await open();
    fireEvent.click(screen.getByRole('button', { name: '＋ 新增品項' }));
    const box = await dialog('新增下單品項');
    const field = (label: string) => within(box).getByLabelText(label);
    type(field('類別'), 'track');
    type(field('品項名稱'), ' 晨曦 蛇形軌道 ');
    type(field('供應商／工廠'), ' 大明 ');
    type(field('品牌'), ' 名家 ');
    type(field('固定下單規格'), '固定 2 倍\n靜音輪');
    fireEvent.click(saveButton(box));
    await closed();

    const [saved] = await storedItems(storage);
    expect(saved).toEqual({
      id: expect.any(String),
      type: 'track',
      supplierName: '大明',
      brand: ' 名家 ',
      series: '',
      productName: '晨曦 蛇形軌道',
      productCode: '',
      colorCode: '',
      unit: '',
      orderSpec: '固定 2 倍\n靜音輪',
      note: '',
      active: true,
      createdAt: expect.any(String),
      updatedAt: expect.any(String),
    });
    search('晨曦');
    await waitFor(() => expect(listedNames()).toEqual(['晨曦 蛇形軌道固定 2 倍\n靜音輪']));
    expect(tableRows()[0]?.[6]).toBe('待補');
    expect(notices()).toEqual([]);
  });

  test("a saved catalogue row is stored under its own id and takes the row's place", async () => {
    const row = catalogueRows.find((entry) => entry.productCode === 'R711');
    if (!row) throw new Error('the shipped catalogue lacks R711');
    const { storage } = await open();
    search('R711');
    fireEvent.click(await screen.findByRole('button', { name: '編輯' }));
    const box = await dialog('編輯下單品項');
    type(within(box).getByLabelText('公開牌價'), '175');
    fireEvent.click(saveButton(box));
    await closed();

    const saved = await storedItems(storage);
    expect(saved).toEqual([
      { ...catalogueToLibraryItem(row), publicListPrice: 175, updatedAt: expect.any(String) },
    ]);
    expect(saved[0]?.updatedAt).not.toBe(catalogueStamp);
    await waitFor(() => expect(tableRows()[0]?.[6]).toBe('175 元／才'));
    expect(pageStatus()).toBe('符合 1 筆・第 1／1 頁');

    search('');
    const brands = within(await screen.findByRole('group', { name: '品牌' })).getAllByRole(
      'button',
    );
    expect(brands.map((brand) => brand.textContent)).toEqual(['APEX 3', '海星 1']);
  });

  test.each([
    { price: '', stored: null },
    { price: '-20', stored: -20 },
    { price: '99.5', stored: 99.5 },
  ])('price "$price" is stored as $stored', async ({ price, stored }) => {
    const { storage } = await open({
      prepare: storing([item({ publicListPrice: 100, publicListPriceUnit: '碼' })]),
    });
    search('晨曦');
    fireEvent.click(await screen.findByRole('button', { name: '編輯' }));
    const box = await dialog('編輯下單品項');
    type(within(box).getByLabelText('公開牌價'), price);
    fireEvent.click(saveButton(box));
    await closed();
    const [saved] = await storedItems(storage);
    expect([saved?.publicListPrice, saved?.publicListPriceUnit]).toEqual([stored, '碼']);
  });

  test('retiring an item takes it off the list unless retired items are shown', async () => {
    const { storage } = await open({ prepare: storing([item()]) });
    search('晨曦');
    fireEvent.click(await screen.findByRole('button', { name: '編輯' }));
    const box = await dialog('編輯下單品項');
    fireEvent.click(within(box).getByLabelText('品項可供案件選用'));
    fireEvent.click(saveButton(box));
    await closed();
    expect(await screen.findByText('沒有符合條件的品項。')).toBeInTheDocument();
    expect((await storedItems(storage))[0]?.active).toBe(false);
    fireEvent.click(screen.getByLabelText('顯示停用品項'));
    await waitFor(() => expect(tableRows()[0]?.[7]).toBe('已停用'));
  });

  test('an item deleted on another computer meanwhile is not saved back unasked', async () => {
    const { storage } = await open({ prepare: storing([item()]) });
    search('晨曦');
    fireEvent.click(await screen.findByRole('button', { name: '編輯' }));
    const box = await dialog('編輯下單品項');
    type(within(box).getByLabelText('下單單位'), '碼');
    const [stored] = await storedItems(storage);
    await new CaseRepository(storage).deleteOrderLibraryItem(stored?.id ?? '');

    fireEvent.click(saveButton(box));
    expect(await within(box).findByRole('alert')).toHaveTextContent(
      '另一台電腦已刪除這筆資料。要保留，請再按「儲存」把它加回去。',
    );
    expect(await storedItems(storage)).toEqual([]);

    fireEvent.click(saveButton(box));
    await closed();
    expect((await storedItems(storage)).map((entry) => entry.unit)).toEqual(['碼']);
  });

  test.each(['取消', '關閉'])('"%s" leaves the library as it was', async (button) => {
    const { storage } = await open({ prepare: storing([item()]) });
    search('晨曦');
    fireEvent.click(await screen.findByRole('button', { name: '編輯' }));
    const box = await dialog('編輯下單品項');
    type(within(box).getByLabelText('品項名稱'), '改過的名稱');
    fireEvent.click(within(box).getByRole('button', { name: button }));
    fireEvent.click(
      within(screen.getByRole('alertdialog', { name: '要放棄尚未儲存的變更嗎？' })).getByRole(
        'button',
        { name: '放棄' },
      ),
    );
    await closed();
    expect(storage.changes).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: '編輯' }));
    expect(within(await dialog('編輯下單品項')).getByLabelText('品項名稱')).toHaveValue('晨曦布');
  });

  test('reads 儲存中… while saving; a failure keeps the entries for another try', async () => {
    // Holds every write until the test lets it through.
    class GatedStorage extends WatchedStorage {
      isGated = false;
      failing = false;
      private readonly held: (() => void)[] = [];
      override async writeBytes(path: string, bytes: Uint8Array): Promise<void> {
        if (this.isGated) await new Promise<void>((resolve) => this.held.push(resolve));
        if (this.failing) throw new StorageError('磁碟已滿，無法寫入', 'io');
        await super.writeBytes(path, bytes);
      }
      get isHolding(): boolean {
        return this.held.length > 0;
      }
      letThrough(): void {
        for (const resolve of this.held.splice(0)) resolve();
      }
    }
    const gated = new GatedStorage();
    await open({ world: testWorld({ storageFor: () => gated }), prepare: storing([item()]) });
    gated.isGated = true;
    gated.failing = true;

    search('晨曦');
    fireEvent.click(await screen.findByRole('button', { name: '編輯' }));
    const box = await dialog('編輯下單品項');
    type(within(box).getByLabelText('品項名稱'), '晨曦遮光布');
    fireEvent.click(saveButton(box));
    await waitFor(() => expect(gated.isHolding).toBe(true));
    expect(saveButton(box)).toHaveTextContent('儲存中…');
    expect(saveButton(box)).toBeDisabled();

    gated.letThrough();
    await waitFor(() => expect(notices()).toEqual(['磁碟已滿，無法寫入']));
    await waitFor(() => expect(saveButton(box)).toHaveTextContent(/^儲存$/));
    expect(screen.getByRole('dialog', { name: '編輯下單品項' })).toBe(box);
    expect(within(box).getByLabelText('品項名稱')).toHaveValue('晨曦遮光布');

    gated.isGated = false;
    gated.failing = false;
    fireEvent.click(saveButton(box));
    await closed();
    expect((await storedItems(gated)).map((entry) => entry.productName)).toEqual(['晨曦遮光布']);
  });
});
