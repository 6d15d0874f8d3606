import { EmptyState } from '../../app/ui';
import type { CaseTabProps } from './tab-props';

// Stands in for a tab whose screen comes later, so that the tab never leads nowhere.
export function PendingTab({ title }: { title: string }) {
  return (
    <EmptyState>
      <p>「{title}」的畫面還在準備中。</p>
    </EmptyState>
  );
}

// Until the progress tab exists, the order lines the items call for are at least visible.
export function OrderLinesPreview({ draft }: CaseTabProps) {
  const lines = draft.windowOrderItems;
  return (
    <div className="case-pending">
      <PendingTab title="進度與下單" />
      {lines.length > 0 && (
        <section aria-label="下單項目">
          <h3 className="case-pending__title">下單項目（{lines.length}）</h3>
          <ul className="case-pending__lines">
            {lines.map((line) => (
              <li key={line.id}>{line.label}</li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}
