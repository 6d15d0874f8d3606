import { Component, type ErrorInfo, type ReactNode } from 'react';
import { Button, EmptyState } from '../../ui';

type State = { error: unknown };

// A screen that throws while drawing (a hand-edited file missing a field, say) would otherwise
// take the whole window with it. It is replaced by a notice; the side bar stays, and nothing
// in the folder has been touched.
export class ScreenFault extends Component<{ children: ReactNode }, State> {
  override state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('screen failed to draw', error, info.componentStack);
  }

  override render() {
    const { error } = this.state;
    if (error === null) return this.props.children;
    const detail = error instanceof Error ? error.message : String(error);
    return (
      <EmptyState className="shell__fault">
        <div role="alert">
          <h2 className="shell__fault-title">這個畫面無法顯示</h2>
          <p>
            可能是資料夾裡的某個檔案內容不完整。資料夾裡的檔案沒有被更動，可以先切換到其他畫面，或再試一次。
          </p>
          {detail && <p className="shell__fault-detail">{detail}</p>}
        </div>
        <Button onClick={() => this.setState({ error: null })}>再試一次</Button>
      </EmptyState>
    );
  }
}
