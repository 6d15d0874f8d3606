import type { ChangeEvent } from 'react';
import { classNames } from '../../ui/class-names';

// A button-looking label over a hidden file input, so the button speaks the user's language.
// Emptied after each use, so the same photo can be chosen again after it was removed.
export function PhotoPicker({
  label,
  name,
  camera = false,
  disabled,
  onPick,
}: {
  label: string;
  name: string;
  camera?: boolean;
  disabled: boolean;
  onPick: (files: File[]) => void;
}) {
  const pick = (event: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(event.target.files ?? []);
    event.target.value = '';
    if (files.length > 0) onPick(files);
  };
  return (
    <label
      className={classNames(
        'ui-button',
        'ui-button--secondary',
        'measure__picker',
        disabled && 'measure__picker--disabled',
      )}
    >
      {label}
      <input
        className="ui-visually-hidden"
        type="file"
        accept="image/*"
        aria-label={name}
        multiple={!camera}
        capture={camera ? 'environment' : undefined}
        disabled={disabled}
        onChange={pick}
      />
    </label>
  );
}
