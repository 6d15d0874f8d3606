import type { ChangeEvent } from 'react';
import { classNames } from '../../ui/class-names';

// A button-looking label over a hidden file input: the native button speaks the browser's
// language, ours the user's. Emptied after each use, so the same file can be chosen again.
export function FilePicker({
  label,
  accept,
  disabled = false,
  onPick,
}: {
  label: string;
  accept?: string;
  disabled?: boolean;
  onPick: (files: File[]) => void;
}) {
  const pick = (event: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(event.target.files ?? []);
    event.target.value = '';
    onPick(files);
  };
  return (
    <label
      className={classNames(
        'ui-button',
        'ui-button--secondary',
        'files__picker',
        disabled && 'files__picker--disabled',
      )}
    >
      {label}
      <input
        className="ui-visually-hidden"
        type="file"
        multiple
        accept={accept}
        disabled={disabled}
        onChange={pick}
      />
    </label>
  );
}
