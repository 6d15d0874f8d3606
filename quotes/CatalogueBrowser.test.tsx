import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, test, vi } from 'vitest';
import { mergeCatalogue } from '../core/catalogue';
import { CatalogueBrowser } from './CatalogueBrowser';
import type { OrderLibraryItem } from './order-library';
import { syntheticCatalogue } from './synthetic-catalogue';

let made = 0;
function item(fields: Partial<OrderLibraryItem> = {}): OrderLibraryItem {
  made += 1;
  const code = fields.productCode ?? `P${made}`;
  return {
    id: `item-${made}`,
    type: 'system',
    supplierName: '',
    brand: 'APEX',
    series: '捲簾／遮光系列',
    productName: `捲簾 ${code}`,
    productCode: code,
    colorCode: code,
    unit: '才',
    orderSpec: '',
    note: '',
    publicListPrice: 160,
    publicListPriceUnit: '才',
    active: true,
    createdAt: '2026-10-04T00:00:00.000Z',
    updatedAt: '2026-10-04T00:00:00.000Z',
    ...fields,
  };
}

const many = (count: number, fields: Partial<OrderLibraryItem> = {}) =>
  Array.from({ length: count }, (_, i) => item({ productCode: `C${i + 1}`, ...fields }));

function show(items: readonly OrderLibraryItem[], onPick = vi.fn()) {
  const view = render(<CatalogueBrowser items={items} onPick={onPick} />);
  return { ...view, onPick };
}

const row = (label: '品牌' | '類型') => screen.getByRole('group', { name: label });

// Each chip as its visible text, with whether it is pressed.
const chips = (label: '品牌' | '類型') =>
  within(row(label))
    .queryAllByRole('button')
    .map((chip) => [chip.textContent, chip.getAttribute('aria-pressed')]);

const pick = (label: '品牌' | '類型', key: string) =>
  fireEvent.click(
    within(row(label))
      .getAllByRole('button')
      .find((chip) => chip.textContent?.startsWith(`${key} `)) as HTMLElement,
  );

const blockTitles = () => screen.queryAllByRole('heading').map((heading) => heading.textContent);
const block = (title: string) => screen.getByRole('region', { name: title });
const itemChips = (title: string) =>
  within(block(title))
    .getAllByRole('button')
    .filter((chip) => chip.title !== '');
const toggleOf = (title: string) =>
  within(block(title)).queryByRole('button', { name: /顯示全部|收合/ });

describe('brand row', () => {
  test('largest brand first, ties in order of first occurrence, a blank brand as 未填品牌', () => {
    show([
      item({ brand: 'B' }),
      item({ brand: 'A' }),
      item({ brand: ' ' }),
      item({ brand: 'C' }),
      item({ brand: 'C' }),
      item({ brand: ' A ' }),
    ]);
    expect(chips('品牌')).toEqual([
      ['A 2', 'true'],
      ['C 2', 'false'],
      ['B 1', 'false'],
      ['未填品牌 1', 'false'],
    ]);
  });

  test('a picked brand that disappears from the list falls back to the first brand', () => {
    const first = [item({ brand: 'A' }), item({ brand: 'A' }), item({ brand: 'B' })];
    const { rerender } = show(first);
    pick('品牌', 'B');
    expect(chips('品牌')).toEqual([
      ['A 2', 'false'],
      ['B 1', 'true'],
    ]);
    rerender(<CatalogueBrowser items={first.slice(0, 2)} onPick={vi.fn()} />);
    expect(chips('品牌')).toEqual([['A 2', 'true']]);
  });

  test('the catalogue of the published shape shows APEX with 1633 ahead of 海星 with 10', () => {
    show(mergeCatalogue([], syntheticCatalogue()));
    expect(chips('品牌')).toEqual([
      ['APEX 1633', 'true'],
      ['海星 10', 'false'],
    ]);
    expect(chips('類型')[0]).toEqual(['捲簾 255', 'true']);
  });
});

describe('category row', () => {
  test('categories in first-occurrence order, not by size; picking a brand starts at its first', () => {
    show([
      item({ brand: 'A', series: '木百葉／線1' }),
      item({ brand: 'A', series: '捲簾／遮光' }),
      item({ brand: 'A', series: '捲簾／遮光' }),
      item({ brand: 'B', series: '鋁百葉' }),
      item({ brand: 'B', series: '水紗簾' }),
    ]);
    expect(chips('類型')).toEqual([
      ['木百葉 1', 'true'],
      ['捲簾 2', 'false'],
    ]);
    pick('類型', '捲簾');
    expect(blockTitles()).toEqual(['遮光']);

    pick('品牌', 'B');
    expect(chips('類型')).toEqual([
      ['鋁百葉 1', 'true'],
      ['水紗簾 1', 'false'],
    ]);
    pick('品牌', 'A');
    expect(chips('類型')).toEqual([
      ['木百葉 1', 'true'],
      ['捲簾 2', 'false'],
    ]);
    expect(blockTitles()).toEqual(['線1']);
  });

  test('an empty list shows both rows without chips, and no blocks', () => {
    show([]);
    expect(chips('品牌')).toEqual([]);
    expect(chips('類型')).toEqual([]);
    expect(blockTitles()).toEqual([]);
  });
});

describe('series blocks', () => {
  test.each([
    { series: 'a／／b', category: 'a 1', title: 'b' },
    { series: '風琴簾38mm／半透光／單繩', category: '風琴簾38mm 1', title: '半透光／單繩' },
    { series: '  ', category: '布料 1', title: '布料' },
    { series: '柔絲百葉55mm', category: '柔絲百葉55mm 1', title: '柔絲百葉55mm' },
  ])(
    '"$series" is listed under $category in a block titled $title',
    ({ series, category, title }) => {
      show([item({ series, type: 'fabric' })]);
      expect(chips('類型')).toEqual([[category, 'true']]);
      expect(blockTitles()).toEqual([title]);
    },
  );

  test('blocks follow the first occurrence of their line, items keep list order', () => {
    show([
      item({ series: '捲簾／B', productCode: 'b1' }),
      item({ series: '捲簾／A', productCode: 'a1' }),
      item({ series: '捲簾／B', productCode: 'b2' }),
    ]);
    expect(blockTitles()).toEqual(['B', 'A']);
    expect(itemChips('B').map((chip) => chip.textContent)).toEqual(['b1', 'b2']);
  });

  test.each([
    { prices: [160, 160, null], caption: '3 個色號・牌價 160 元／才（部分待補）' },
    { prices: [250, 340], caption: '2 個色號・牌價 250～340 元／才' },
    { prices: [null, null], caption: '2 個色號・牌價 待補' },
  ])('prices $prices give the caption $caption', ({ prices, caption }) => {
    show(prices.map((publicListPrice) => item({ publicListPrice })));
    expect(within(block('遮光系列')).getByText(caption)).toBeInTheDocument();
  });
});

describe('item chips', () => {
  test('30 items show every chip and no toggle', () => {
    const items = many(30);
    show(items);
    expect(itemChips('遮光系列').map((chip) => chip.textContent)).toEqual(
      items.map((entry) => entry.productCode),
    );
    expect(toggleOf('遮光系列')).toBeNull();
  });

  test('31 items show the first 30 and a toggle that shows all and folds back', () => {
    const items = many(31);
    show(items);
    const labels = items.map((entry) => entry.productCode);
    expect(itemChips('遮光系列').map((chip) => chip.textContent)).toEqual(labels.slice(0, 30));

    fireEvent.click(screen.getByRole('button', { name: '顯示全部 31 個' }));
    expect(itemChips('遮光系列').map((chip) => chip.textContent)).toEqual(labels);
    fireEvent.click(screen.getByRole('button', { name: '收合' }));
    expect(itemChips('遮光系列').map((chip) => chip.textContent)).toEqual(labels.slice(0, 30));
  });

  test('each block keeps its own toggle, also across a change of category', () => {
    show([
      ...many(31, { series: '捲簾／甲' }),
      ...many(40, { series: '捲簾／乙' }),
      item({ series: '木百葉' }),
    ]);
    fireEvent.click(screen.getByRole('button', { name: '顯示全部 40 個' }));
    expect(toggleOf('甲')).toHaveTextContent('顯示全部 31 個');
    expect(toggleOf('乙')).toHaveTextContent('收合');

    pick('類型', '木百葉');
    pick('類型', '捲簾');
    expect(toggleOf('乙')).toHaveTextContent('收合');
  });

  test.each([
    [{}, 'R711', '捲簾 R711｜色號 R711｜160 元／才'],
    [{ colorCode: 'R711-05' }, 'R711-05', '捲簾 R711｜色號 R711-05｜160 元／才'],
    [{ colorCode: '', publicListPrice: null }, 'R711', '捲簾 R711｜色號 待補｜牌價待補'],
    [{ publicListPriceUnit: '', unit: '' }, 'R711', '捲簾 R711｜色號 R711｜160 元／待補'],
  ])('%o shows %s with the hint %s', (fields, label, hint) => {
    show([item({ productCode: 'R711', colorCode: 'R711', ...fields })]);
    const [chip] = itemChips('遮光系列');
    expect([chip?.textContent, chip?.title]).toEqual([label, hint]);
  });

  test('a click hands over the item; a retired one is drawn apart and still answers', () => {
    const retired = item({ productCode: 'OLD', active: false });
    const current = item({ productCode: 'NEW' });
    const { onPick } = show([current, retired]);
    const [shownCurrent, shownRetired] = itemChips('遮光系列');
    expect(shownRetired).toHaveClass('catalogue-browser__item--retired');
    expect(shownCurrent).not.toHaveClass('catalogue-browser__item--retired');

    fireEvent.click(shownRetired as HTMLElement);
    fireEvent.click(shownCurrent as HTMLElement);
    expect(onPick.mock.calls).toEqual([[retired], [current]]);
  });
});
