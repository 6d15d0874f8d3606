import { useId } from 'react';
import type { CaseWindow } from '../../core/records';
import { Button } from '../../ui';
import { classNames } from '../../ui/class-names';
import { measuredRowDetail, measuredRowTitle, measuredTotals } from './measure-rules';

export function MeasuredList({
  windows,
  changingId,
  isBusy,
  onChange,
  onDelete,
}: {
  windows: CaseWindow[];
  changingId: string | null;
  isBusy: boolean;
  onChange: (window: CaseWindow) => void;
  onDelete: (window: CaseWindow) => void;
}) {
  const headingId = useId();
  return (
    <section className="measure__list" aria-labelledby={headingId}>
      <div className="measure__list-head">
        <h2 id={headingId} className="measure__heading">
          已量清單
        </h2>
        <span className="measure__totals">{measuredTotals(windows)}</span>
      </div>
      {windows.length > 0 && (
        <ul className="measure__rows">
          {windows.map((window) => (
            <li
              key={window.id}
              className={classNames(
                'measure__row',
                window.id === changingId && 'measure__row--changing',
              )}
              aria-current={window.id === changingId ? 'true' : undefined}
            >
              <div className="measure__row-text">
                <span className="measure__row-title">{measuredRowTitle(window)}</span>
                <span className="measure__row-detail">{measuredRowDetail(window)}</span>
              </div>
              <div className="measure__row-actions">
                <Button variant="ghost" disabled={isBusy} onClick={() => onChange(window)}>
                  修改
                </Button>
                <Button variant="danger" disabled={isBusy} onClick={() => onDelete(window)}>
                  刪除
                </Button>
              </div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
