import { useId, useMemo, useState } from 'react';
import { Button } from '../ui';
import { classNames } from '../ui/class-names';
import {
  blockCaption,
  brandGroups,
  categoryOf,
  chipHint,
  chipLabel,
  type Group,
  groupInOrder,
  splitSeries,
} from './catalogue-groups';
import type { OrderLibraryItem } from './order-library';
import './catalogue-browser.css';

// The largest block holds a couple of hundred items; drawing them all at once buries the rest.
const chipsBeforeToggle = 30;

export type CatalogueBrowserProps = {
  items: readonly OrderLibraryItem[];
  onPick: (item: OrderLibraryItem) => void;
};

const lineOf = (item: OrderLibraryItem) => splitSeries(item, '').line;

// The last pick while it still exists, else the first group.
function chosen<T>(groups: readonly Group<T>[], key: string | null): Group<T> | undefined {
  return groups.find((group) => group.key === key) ?? groups[0];
}

function GroupRow({
  label,
  groups,
  selected,
  onSelect,
}: {
  label: string;
  groups: readonly Group<OrderLibraryItem>[];
  selected: Group<OrderLibraryItem> | undefined;
  onSelect: (key: string) => void;
}) {
  const labelId = useId();
  return (
    // biome-ignore lint/a11y/useSemanticElements: a fieldset's legend escapes the row's layout
    <div className="catalogue-browser__row" role="group" aria-labelledby={labelId}>
      <span id={labelId} className="catalogue-browser__row-label">
        {label}
      </span>
      <div className="catalogue-browser__chips">
        {groups.map((group) => (
          <Button
            key={group.key}
            className="catalogue-browser__chip"
            aria-pressed={group === selected}
            onClick={() => onSelect(group.key)}
          >
            {group.key} <span className="catalogue-browser__count">{group.items.length}</span>
          </Button>
        ))}
      </div>
    </div>
  );
}

function SeriesBlock({
  title,
  items,
  isExpanded,
  onToggle,
  onPick,
}: {
  title: string;
  items: readonly OrderLibraryItem[];
  isExpanded: boolean;
  onToggle: () => void;
  onPick: (item: OrderLibraryItem) => void;
}) {
  const titleId = useId();
  const shown = isExpanded ? items : items.slice(0, chipsBeforeToggle);
  return (
    <section className="catalogue-browser__block" aria-labelledby={titleId}>
      <h3 id={titleId} className="catalogue-browser__title">
        {title}
      </h3>
      <p className="catalogue-browser__caption">{blockCaption(items)}</p>
      <div className="catalogue-browser__chips">
        {shown.map((item) => (
          <Button
            key={item.id}
            className={classNames(
              'catalogue-browser__item',
              item.active === false && 'catalogue-browser__item--retired',
            )}
            title={chipHint(item)}
            onClick={() => onPick(item)}
          >
            {chipLabel(item)}
          </Button>
        ))}
        {items.length > chipsBeforeToggle && (
          <Button
            variant="ghost"
            className="catalogue-browser__toggle"
            aria-expanded={isExpanded}
            onClick={onToggle}
          >
            {isExpanded ? '收合' : `顯示全部 ${items.length} 個`}
          </Button>
        )}
      </div>
    </section>
  );
}

// Brand, then category, then one block per line. Each level is grouped in one pass and only
// when the level above changes, so a large library regroups only what is on screen.
export function CatalogueBrowser({ items, onPick }: CatalogueBrowserProps) {
  const [brandKey, setBrandKey] = useState<string | null>(null);
  const [categoryKey, setCategoryKey] = useState<string | null>(null);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());

  const brands = useMemo(() => brandGroups(items), [items]);
  const brand = chosen(brands, brandKey);
  const categories = useMemo(() => (brand ? groupInOrder(brand.items, categoryOf) : []), [brand]);
  const category = chosen(categories, categoryKey);
  const blocks = useMemo(() => (category ? groupInOrder(category.items, lineOf) : []), [category]);

  const pickBrand = (key: string) => {
    setBrandKey(key);
    setCategoryKey(null);
  };

  const toggle = (blockId: string) =>
    setExpanded((current) => {
      const next = new Set(current);
      if (!next.delete(blockId)) next.add(blockId);
      return next;
    });

  return (
    <div className="catalogue-browser">
      <GroupRow label="品牌" groups={brands} selected={brand} onSelect={pickBrand} />
      <GroupRow label="類型" groups={categories} selected={category} onSelect={setCategoryKey} />
      {brand &&
        category &&
        blocks.map((block) => {
          const blockId = JSON.stringify([brand.key, category.key, block.key]);
          return (
            <SeriesBlock
              key={blockId}
              title={block.key || category.key}
              items={block.items}
              isExpanded={expanded.has(blockId)}
              onToggle={() => toggle(blockId)}
              onPick={onPick}
            />
          );
        })}
    </div>
  );
}
