import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, test } from 'vitest';
import { renderInFolder } from '../../casework/testing';
import type { OrderLibraryItem } from '../../core/records';
import { CaseRepository } from '../../core/repository';
import { testWorld, type WatchedStorage } from '../../state/testing';
import { OrderLibraryScreen } from './OrderLibraryScreen';

const stamp = '2026-09-01T02:00:00.000Z';
const stored: OrderLibraryItem = {
  id: 'stored-r711',
  type: 'system',
  supplierName: '大明窗簾',
  brand: 'APEX',
  series: '捲簾',
  productName: '遮光捲簾',
  productCode: 'R711',
  colorCode: 'R711',
  unit: '才',
  orderSpec: '',
  note: '',
  publicListPrice: 160,
  publicListPriceUnit: '才',
  active: true,
  createdAt: stamp,
  updatedAt: stamp,
};

const csv = [
  '品牌,系列,品號,色號,牌價,單位,備註',
  'APEX,捲簾,R711,R711,"NT$1,180",才,2026 調價',
  'APEX,捲簾,R900,R900-1,200,才,',
  'APEX,捲簾,,R901,200,才,',
].join('\r\n');

// No built-in catalogue, so the counts depend only on the stored item and the file.
async function openWithLibrary() {
  return renderInFolder(<OrderLibraryScreen />, {
    world: testWorld({ catalogue: [] }),
    prepare: async (storage: WatchedStorage) => {
      const repository = new CaseRepository(storage, () => stamp);
      const library = await repository.loadOrderLibrary();
      await repository.saveOrderLibrary([stored], library.updatedAt ?? '');
    },
  });
}

async function chooseFile(text: string, name = '牌價.csv') {
  const input = screen.getByLabelText('匯入價目表…') as HTMLInputElement;
  fireEvent.change(input, { target: { files: [new File([text], name)] } });
  return screen.findByRole('dialog', { name: `匯入價目表：${name}` });
}

const counts = (dialog: HTMLElement) => within(dialog).getByText(/^新增 \d+、更新/).textContent;
const previewColumn = (dialog: HTMLElement, column: number) =>
  [...within(dialog).getByRole('table', { name: '預覽' }).querySelectorAll('tbody tr')].map(
    (row) => row.querySelectorAll('td')[column]?.textContent,
  );
const libraryOnDisk = async (storage: WatchedStorage): Promise<OrderLibraryItem[]> =>
  JSON.parse((await storage.readText('order-library.json')) ?? '{}').items;

describe('importing a price list', () => {
  test('the guessed columns, the preview and the counts follow the mapping', async () => {
    const { storage } = await openWithLibrary();
    const dialog = await chooseFile(csv);
    const select = (label: string) => within(dialog).getByLabelText(label) as HTMLSelectElement;
    expect(select('品號').selectedOptions[0]?.textContent).toBe('品號');
    expect(counts(dialog)).toBe('新增 1、更新 1、不變 0、無法匯入 1');
    expect(within(dialog).getByRole('list', { name: '無法匯入的列' }).textContent).toBe(
      '第 4 列：缺少品號',
    );
    // The preview's third column is the product code; moving it to the colour column follows.
    expect(previewColumn(dialog, 3)).toEqual(['R711', 'R900', '']);
    fireEvent.change(select('品號'), { target: { value: '3' } });
    expect(previewColumn(dialog, 3)).toEqual(['R711', 'R900-1', 'R901']);
    expect(counts(dialog)).toBe('新增 2、更新 1、不變 0、無法匯入 0');

    // A changed mapping is a change: cancelling asks first, and nothing is written.
    fireEvent.click(within(dialog).getByRole('button', { name: '取消' }));
    fireEvent.click(await screen.findByRole('button', { name: '放棄' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(storage.changes).toEqual([]);
  });

  test('importing writes the library once; the matched item keeps its id', async () => {
    const { storage } = await openWithLibrary();
    const dialog = await chooseFile(csv);
    fireEvent.click(within(dialog).getByRole('button', { name: '匯入' }));
    expect(await screen.findByText('已匯入價目表：新增 1、更新 1')).toBeTruthy();
    expect(storage.changes).toEqual(['write order-library.json']);
    const items = await libraryOnDisk(storage);
    expect(
      items.map((item) => [item.id, item.productCode, item.publicListPrice, item.note]),
    ).toEqual([
      ['stored-r711', 'R711', 1180, '2026 調價'],
      [expect.any(String), 'R900', 200, ''],
    ]);
    expect(items[0]).toMatchObject({ supplierName: '大明窗簾', productName: '遮光捲簾' });
    expect((items[0]?.updatedAt ?? '') > stamp).toBe(true);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('an item changed on another computer meanwhile stops the whole import', async () => {
    const { storage } = await openWithLibrary();
    const dialog = await chooseFile(csv);
    const elsewhere = new CaseRepository(storage, () => '2026-09-02T00:00:00.000Z');
    await elsewhere.upsertOrderLibraryItem({ ...stored, note: '別台改的' });
    storage.changes.length = 0;
    fireEvent.click(within(dialog).getByRole('button', { name: '匯入' }));
    expect(
      await screen.findByText('下單資料庫已被其他裝置修改，請重新載入（已重新載入最新資料）'),
    ).toBeTruthy();
    expect(storage.changes).toEqual([]);
    expect((await libraryOnDisk(storage)).map((item) => item.note)).toEqual(['別台改的']);
  });

  test.each([
    ['no header', '名稱,數量\r\n遮光布,3', '找不到標題列'],
    ['a picture', new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 0]), '檔案不是 Excel 活頁簿或 CSV'],
  ])('%s is told and nothing opens', async (_, text: BlobPart, message) => {
    const { storage } = await openWithLibrary();
    const input = screen.getByLabelText('匯入價目表…') as HTMLInputElement;
    fireEvent.change(input, { target: { files: [new File([text], 'x.csv')] } });
    expect(await screen.findByText(new RegExp(`^${message}`))).toBeTruthy();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(storage.changes).toEqual([]);
  });
});
