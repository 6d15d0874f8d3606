import { memo, useId, useMemo, useState } from 'react';
import { Button, Field, TextInput } from '../ui';
import { CatalogueBrowser } from './CatalogueBrowser';
import { listPriceText } from './catalogue-groups';
import type { OrderLibraryItem } from './order-library';
import { pickerCandidates, pickerNotice, searchPicker } from './picker-search';
import './quotes.css';

export type CataloguePickerProps = {
  // The whole order library as the application state holds it; inactive items are left out here.
  library: readonly OrderLibraryItem[];
  onPick: (item: OrderLibraryItem) => void;
  // The quote editor's wording unless a caller picks for something else, such as an order line.
  heading?: string;
  searchLabel?: string;
};

// Items made by hand often have no brand or series; their name then says what they are.
export function pickerRowTitle(item: OrderLibraryItem): string {
  const path = [item.brand, item.series].filter((text) => text.trim() !== '').join('／');
  return path || item.productName;
}

// Rows still listed after the next keystroke are not drawn again.
const PickerRow = memo(function PickerRow({
  item,
  onPick,
}: {
  item: OrderLibraryItem;
  onPick: (item: OrderLibraryItem) => void;
}) {
  return (
    <li className="quote-picker__row">
      <div className="quote-picker__what">
        <div className="quote-picker__title">{pickerRowTitle(item)}</div>
        <div className="quote-picker__detail">
          品號 {item.productCode}・色號 {item.colorCode}・{listPriceText(item)}
        </div>
      </div>
      <Button onClick={() => onPick(item)}>選用</Button>
    </li>
  );
});

// Kept apart from the editor's redraws: the browser below may hold hundreds of chips.
export const CataloguePicker = memo(function CataloguePicker({
  library,
  onPick,
  heading = '從窗材資料庫帶入報價',
  searchLabel = '搜尋報價窗材',
}: CataloguePickerProps) {
  const [text, setText] = useState('');
  const headingId = useId();
  const result = searchPicker(library, text);
  const isBrowsing = result.query === '';
  // The same element every keystroke, so the hidden browser is not redrawn while typing and
  // keeps its brand and category when the search is cleared.
  const browser = useMemo(
    () => <CatalogueBrowser items={pickerCandidates(library)} onPick={onPick} />,
    [library, onPick],
  );

  return (
    <section className="quote-picker" aria-labelledby={headingId}>
      <h3 id={headingId} className="quote-picker__heading">
        {heading}
      </h3>
      <Field label={searchLabel}>
        <TextInput
          type="search"
          // The picker opens on a button press, and the user came to type a code.
          autoFocus
          value={text}
          placeholder="直接輸入品號、色號或系列；留空則依分類挑選"
          onChange={(event) => setText(event.target.value)}
        />
      </Field>
      <p className="quote-picker__notice" role="status">
        {pickerNotice(result)}
      </p>
      <div hidden={!isBrowsing}>{browser}</div>
      {!isBrowsing && (
        <ul className="quote-picker__rows" aria-label="符合的窗材">
          {result.rows.map((item) => (
            <PickerRow key={item.id} item={item} onPick={onPick} />
          ))}
        </ul>
      )}
    </section>
  );
});
