import { type ReactNode, useMemo, useState } from 'react';
import { catalogueRows } from '../../core/catalogue-data';
import { type OrderLibraryItem, orderItemTypeLabels, orderItemTypes } from '../../core/records';
import { useStore } from '../../state/AppProvider';
import { Badge, Button, EmptyState, Select, TextInput } from '../../ui';
import { CatalogueBrowser } from '../CatalogueBrowser';
import { LibraryItemEditor } from './LibraryItemEditor';
import {
  type CategoryChoice,
  indexLibrary,
  isOrderItemType,
  isRetired,
  libraryQuery,
  listLibrary,
  newLibraryItem,
  orPending,
  pageOf,
  tablePriceText,
  trimmedOrPending,
} from './library-rules';
import { PriceListImportButton } from './PriceListImport';
import './library.css';

// The count names what this build really ships, whatever the full supplier catalogue holds.
const intro = `依品牌、類型、系列分類，點色號即可編輯；輸入關鍵字會改成清單搜尋。內建 ${catalogueRows.length.toLocaleString('en-US')} 筆型錄品項；編輯後存入目前案件資料夾。公開牌價依原型錄版本，基本才數與來源見編輯內的備註，採購成本另計。`;

function LibraryTable({
  items,
  onEdit,
}: {
  items: readonly OrderLibraryItem[];
  onEdit: (item: OrderLibraryItem) => void;
}) {
  return (
    <div className="ui-table-wrap">
      <table className="ui-table library__table">
        <thead>
          <tr>
            <th>類別</th>
            <th>供應商</th>
            <th>品牌／系列</th>
            <th>品項名稱</th>
            <th>品號／色號</th>
            <th>單位</th>
            <th>公開牌價</th>
            <th>狀態</th>
            <th aria-label="操作" />
          </tr>
        </thead>
        <tbody>
          {items.map((item) => (
            <tr key={item.id}>
              <td className="library__type">
                <Badge tone="blue">{orderItemTypeLabels[item.type] ?? item.type}</Badge>
              </td>
              <td className="library__supplier" data-label="供應商">
                {trimmedOrPending(item.supplierName)}
              </td>
              <td className="library__brand" data-label="品牌／系列">
                {trimmedOrPending(item.brand)}
                <span className="library__below">{orPending(item.series)}</span>
              </td>
              <td className="library__name">
                {item.productName}
                {item.orderSpec && (
                  <span className="library__below library__spec" data-label="下單規格">
                    {item.orderSpec}
                  </span>
                )}
              </td>
              <td className="library__codes library__nowrap" data-label="品號">
                {orPending(item.productCode)}
                <span className="library__below">色號 {orPending(item.colorCode)}</span>
              </td>
              <td className="library__unit library__nowrap" data-label="單位">
                {orPending(item.unit)}
              </td>
              <td className="library__price library__nowrap" data-label="公開牌價">
                {tablePriceText(item)}
              </td>
              <td className="library__status">
                {isRetired(item) ? (
                  <Badge tone="gray">已停用</Badge>
                ) : (
                  <Badge tone="green">使用中</Badge>
                )}
              </td>
              <td className="ui-table__num">
                <Button variant="ghost" onClick={() => onEdit(item)}>
                  編輯
                </Button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function Pager({
  page,
  pages,
  count,
  onPage,
}: {
  page: number;
  pages: number;
  count: number;
  onPage: (page: number) => void;
}) {
  return (
    <nav className="library__pager" aria-label="分頁">
      <Button disabled={page <= 1} onClick={() => onPage(page - 1)}>
        上一頁
      </Button>
      <span className="library__page-status">
        符合 {count} 筆・第 {page}／{pages} 頁
      </span>
      <Button disabled={page >= pages} onClick={() => onPage(page + 1)}>
        下一頁
      </Button>
    </nav>
  );
}

function CurtainLibrary() {
  const { orderLibrary } = useStore();
  const [searchText, setSearchText] = useState('');
  const [category, setCategory] = useState<CategoryChoice>('all');
  const [showInactive, setShowInactive] = useState(false);
  const [chosenPage, setChosenPage] = useState(1);
  const [editing, setEditing] = useState<OrderLibraryItem | null>(null);

  const index = useMemo(() => indexLibrary(orderLibrary), [orderLibrary]);
  const isSearching = libraryQuery(searchText) !== '';
  // The browser's list does not depend on the search, so typing leaves it alone.
  const browsed = useMemo(
    () => listLibrary(index, { searchText: '', category, showInactive }),
    [index, category, showInactive],
  );
  const found = useMemo(
    () => (isSearching ? listLibrary(index, { searchText, category, showInactive }) : browsed),
    [index, isSearching, searchText, category, showInactive, browsed],
  );
  // Kept mounted while a search shows the table, so that clearing the search returns to the
  // brand, category and open blocks the user left. The same element lets React skip it.
  const browser = useMemo(
    () => <CatalogueBrowser items={browsed} onPick={setEditing} />,
    [browsed],
  );

  let listing: ReactNode = null;
  if (found.length === 0) {
    listing = (
      <EmptyState>
        {orderLibrary.length === 0
          ? '尚未建立下單品項。先新增常用工廠與產品，之後案件可直接套用。'
          : '沒有符合條件的品項。'}
      </EmptyState>
    );
  } else if (isSearching) {
    const shown = pageOf(found, chosenPage);
    listing = (
      <>
        <LibraryTable items={shown.items} onEdit={setEditing} />
        <Pager page={shown.page} pages={shown.pages} count={found.length} onPage={setChosenPage} />
      </>
    );
  }

  return (
    <section className="library">
      <h1 className="library__heading">窗簾下單資料庫</h1>
      <p className="library__intro">{intro}</p>
      <div className="ui-toolbar">
        <TextInput
          type="search"
          aria-label="搜尋下單品項"
          placeholder="搜尋工廠、品牌、系列、品號、色號…"
          value={searchText}
          onChange={(event) => {
            setSearchText(event.target.value);
            setChosenPage(1);
          }}
        />
        <Select
          aria-label="類別"
          className="library__category"
          value={category}
          onChange={(event) => {
            const { value } = event.target;
            setCategory(isOrderItemType(value) ? value : 'all');
          }}
        >
          <option value="all">全部類別</option>
          {orderItemTypes.map((type) => (
            <option key={type} value={type}>
              {orderItemTypeLabels[type]}
            </option>
          ))}
        </Select>
        <label className="ui-check">
          <input
            type="checkbox"
            checked={showInactive}
            onChange={(event) => setShowInactive(event.target.checked)}
          />{' '}
          顯示停用品項
        </label>
        <div className="ui-toolbar__end">
          <PriceListImportButton />
          <Button variant="primary" onClick={() => setEditing(newLibraryItem())}>
            ＋ 新增品項
          </Button>
        </div>
      </div>
      {listing}
      <div hidden={listing !== null}>{browser}</div>
      {editing && (
        <LibraryItemEditor key={editing.id} item={editing} onClose={() => setEditing(null)} />
      )}
    </section>
  );
}

// The library serves the curtain trade; a folder of another trade sees only a note.
export function OrderLibraryScreen() {
  const { settings } = useStore();
  const industry = settings?.industry;
  if (industry && industry !== 'curtain') {
    return <EmptyState>下單資料庫目前提供給「窗簾」行業模板使用。</EmptyState>;
  }
  return <CurtainLibrary />;
}
