import { Button, EmptyState } from '../ui';

// Stands in for a screen that is not built yet, so that no button leads nowhere.
export function PlaceholderView({
  title,
  detail,
  onBack,
}: {
  title: string;
  detail?: string;
  onBack?: () => void;
}) {
  return (
    <section className="placeholder-view">
      <h1 className="placeholder-view__title">{title}</h1>
      <EmptyState>
        {detail && <p>{detail}</p>}
        <p>這個畫面還在準備中。</p>
      </EmptyState>
      {onBack && <Button onClick={onBack}>返回案件列表</Button>}
    </section>
  );
}
