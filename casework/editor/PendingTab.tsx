import { EmptyState } from '../../ui';

// Stands in for a tab whose screen comes later, so that the tab never leads nowhere.
export function PendingTab({ title }: { title: string }) {
  return (
    <EmptyState>
      <p>「{title}」的畫面還在準備中。</p>
    </EmptyState>
  );
}
