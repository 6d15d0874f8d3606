import { cloneElement, isValidElement, type ReactNode, useId } from 'react';
import { classNames } from './class-names';
import './ui.css';

export type FieldProps = {
  label: string;
  hint?: ReactNode;
  children: ReactNode;
  className?: string;
  // For a cluster of controls (a picker with its buttons): a label may hold only one control.
  group?: boolean;
};

type Describable = { 'aria-describedby'?: string };

// The wrapping label names the control; the hint sits outside it so it does not become part of
// the name, and is tied to the control as its description instead.
export function Field({ label, hint, children, className, group = false }: FieldProps) {
  const hintId = useId();
  const labelId = useId();
  const hasHint = hint !== undefined && hint !== null && hint !== false && hint !== '';
  let control = children;
  if (hasHint && isValidElement<Describable>(children)) {
    const own = children.props['aria-describedby'];
    control = cloneElement(children, {
      'aria-describedby': own ? `${own} ${hintId}` : hintId,
    });
  }
  const hintText = hasHint && (
    <span id={hintId} className="ui-field__hint">
      {hint}
    </span>
  );
  if (group) {
    return (
      // biome-ignore lint/a11y/useSemanticElements: a fieldset's legend escapes the field's layout
      <div
        className={classNames('ui-field', className)}
        role="group"
        aria-labelledby={labelId}
        aria-describedby={hasHint ? hintId : undefined}
      >
        <div className="ui-field__label">
          <span id={labelId} className="ui-field__text">
            {label}
          </span>
          {children}
        </div>
        {hintText}
      </div>
    );
  }
  return (
    <div className={classNames('ui-field', className)}>
      {/* biome-ignore lint/a11y/noLabelWithoutControl: the control comes in as children */}
      <label className="ui-field__label">
        <span className="ui-field__text">{label}</span>
        {control}
      </label>
      {hintText}
    </div>
  );
}
