import { useRef, useState } from 'react';
import {
  type CaseWindow,
  curtainTypeLabels,
  noCurtainTypeCell,
  windowTypeLabels,
} from '../../core/records';
import { useUndoOffers } from '../../state/use-undo-offers';
import { Button, EmptyState } from '../../ui';
import type { CaseTabProps } from '../editor/tab-props';
import { ItemForm } from './ItemForm';
import {
  applyItem,
  itemCardFields,
  itemSize,
  itemTitle,
  newItemFor,
  removedItemText,
  removedWith,
  removeItem,
  restoreItem,
} from './item-rules';
import './items.css';

function ItemActions({ onEdit, onDelete }: { onEdit: () => void; onDelete: () => void }) {
  return (
    <div className="ui-row-actions">
      <Button variant="ghost" onClick={onEdit}>
        編輯
      </Button>
      <Button variant="danger" onClick={onDelete}>
        刪除
      </Button>
    </div>
  );
}

// Both the table and the cards are rendered; the stylesheet shows the one that fits the window.
export function ItemsTab({ draft, patch, template }: CaseTabProps) {
  const [editing, setEditing] = useState<CaseWindow | null>(null);
  const offerUndo = useUndoOffers();
  const latest = useRef(draft);
  latest.current = draft;
  const items = draft.windows;
  const curtain = template.curtainFields;

  const save = (item: CaseWindow) => {
    patch(applyItem(draft, item, template));
    setEditing(null);
  };
  // Photo files stay in the case folder; only their entries leave with the item. At once, with a
  // way back: the working copy is not stored until the case is saved.
  const remove = (item: CaseWindow) => {
    const removed = removedWith(draft, item.id);
    patch(removeItem(draft, item.id));
    offerUndo(removedItemText(item, removed), () => patch(restoreItem(latest.current, removed)));
  };
  const actions = (item: CaseWindow) => (
    <ItemActions onEdit={() => setEditing({ ...item })} onDelete={() => remove(item)} />
  );

  return (
    <div className="items">
      <div className="ui-toolbar">
        <span className="items__count">
          {items.length} {template.itemLabelPlural}
        </span>
        <div className="ui-toolbar__end">
          <Button variant="primary" onClick={() => setEditing(newItemFor(items, template))}>
            ＋ 新增{template.itemLabel}
          </Button>
        </div>
      </div>

      {items.length === 0 ? (
        <EmptyState>尚未登錄{template.itemLabel}。丈量後在這裡逐一登錄。</EmptyState>
      ) : (
        <>
          <div className="ui-table-wrap ui-wide-only items__table">
            <table className="ui-table" aria-label={`${template.itemLabel}表`}>
              <thead>
                <tr>
                  <th>編號</th>
                  <th>空間／名稱</th>
                  {curtain && <th>窗型</th>}
                  {curtain && <th>窗簾</th>}
                  <th>寬 × 高 (cm)</th>
                  <th className="ui-table__num">數量</th>
                  <th className="ui-table__num">照片</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {items.map((item) => (
                  <tr key={item.id}>
                    <td className="items__code">{item.code}</td>
                    <td>{itemTitle(item)}</td>
                    {curtain && (
                      <td className="items__nowrap">{windowTypeLabels[item.windowType]}</td>
                    )}
                    {curtain && (
                      <td className="items__nowrap">
                        {item.curtainType ? curtainTypeLabels[item.curtainType] : noCurtainTypeCell}
                      </td>
                    )}
                    <td className="items__nowrap">{itemSize(item)}</td>
                    <td className="ui-table__num">{item.quantity}</td>
                    <td className="ui-table__num">{item.photos.length}</td>
                    <td>{actions(item)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
          <ul className="ui-cards" aria-label={`${template.itemLabel}卡片`}>
            {items.map((item) => (
              <li key={item.id} className="ui-card">
                <div className="items__card-title">
                  {item.code}　{itemTitle(item)}
                </div>
                <dl className="ui-card__fields">
                  {itemCardFields(item, template).map(({ label, value }) => (
                    <div key={label}>
                      <dt>{label}</dt>
                      <dd>{value}</dd>
                    </div>
                  ))}
                </dl>
                {actions(item)}
              </li>
            ))}
          </ul>
        </>
      )}

      {editing && (
        <ItemForm
          key={editing.id}
          item={editing}
          template={template}
          onClose={() => setEditing(null)}
          onSave={save}
        />
      )}
    </div>
  );
}
