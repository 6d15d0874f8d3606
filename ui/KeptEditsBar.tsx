import { Button } from './Button';
import { classNames } from './class-names';
import './ui.css';

export type KeptEditsBarProps = {
  // What arrived, e.g. "另一台電腦已更新設定，你的變更尚未儲存。"
  message: string;
  // Labels of the fields both sides changed.
  clashes: readonly string[];
  onApply: () => void;
  onDiscard: () => void;
  className?: string;
};

// Shown while another computer's version is on screen and the user's unsaved edits wait aside.
export function KeptEditsBar({
  message,
  clashes,
  onApply,
  onDiscard,
  className,
}: KeptEditsBarProps) {
  return (
    <div className={classNames('ui-kept-bar', className)} role="alert">
      <div>
        <p>{message}</p>
        {clashes.length > 0 && (
          <p className="ui-kept-bar__clashes">兩邊都改過：{clashes.join('、')}</p>
        )}
      </div>
      <div className="ui-kept-bar__actions">
        <Button variant="primary" onClick={onApply}>
          套用我的變更
        </Button>
        <Button onClick={onDiscard}>捨棄</Button>
      </div>
    </div>
  );
}
