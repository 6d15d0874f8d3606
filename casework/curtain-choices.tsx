// The pieces of a curtain's details that the item form and quick measurement both show.
import type { ReactNode } from 'react';

export type CurtainFlag =
  'isFloorToCeiling' | 'hasCurtainBox' | 'hasInterference' | 'needsMotorControl';

/** The options of a select over one of the record's fixed lists, each under its label. */
export function Options<T extends string>({
  values,
  labels,
}: {
  values: readonly T[];
  labels: Record<T, string>;
}): ReactNode {
  return values.map((value) => (
    <option key={value} value={value}>
      {labels[value]}
    </option>
  ));
}

/** One check box per flag, in the given order and with the given labels. */
export function FlagChecks({
  flags,
  values,
  onChange,
  className,
}: {
  flags: ReadonlyArray<readonly [CurtainFlag, string]>;
  values: Record<CurtainFlag, boolean>;
  onChange: (changes: Partial<Record<CurtainFlag, boolean>>) => void;
  className: string;
}) {
  return (
    <div className={className}>
      {flags.map(([flag, label]) => (
        <label key={flag} className="ui-check">
          <input
            type="checkbox"
            checked={values[flag]}
            onChange={(event) => onChange({ [flag]: event.target.checked })}
          />
          {label}
        </label>
      ))}
    </div>
  );
}
