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
  // Why what is typed is refused: shown under the field, which is marked invalid and described
  // by it. Nothing while the field is fine.
  error?: string | null;
};

type Describable = { 'aria-describedby'?: string; 'aria-invalid'?: boolean | 'true' | 'false' };

const isShown = (node: ReactNode) =>
  node !== undefined && node !== null && node !== false && node !== '';

// The wrapping label names the control; the hint and the reason for a refusal sit outside it so
// they do not become part of the name, and are tied to the control as its description instead.
export function Field({ label, hint, children, className, group = false, error }: FieldProps) {
  const hintId = useId();
  const errorId = useId();
  const labelId = useId();
  const hasHint = isShown(hint);
  const hasError = isShown(error);
  const describedBy = [hasHint && hintId, hasError && errorId].filter(Boolean).join(' ');
  let control = children;
  if (describedBy !== '' && isValidElement<Describable>(children)) {
    const own = children.props['aria-describedby'];
    control = cloneElement(children, {
      'aria-describedby': own ? `${own} ${describedBy}` : describedBy,
      'aria-invalid': hasError ? true : children.props['aria-invalid'],
    });
  }
  const hintText = (hasHint || hasError) && (
    <>
      {hasHint && (
        <span id={hintId} className="ui-field__hint">
          {hint}
        </span>
      )}
      {hasError && (
        <span id={errorId} className="ui-field__error">
          {error}
        </span>
      )}
    </>
  );
  if (group) {
    return (
      // biome-ignore lint/a11y/useSemanticElements: a fieldset's legend escapes the field's layout
      <div
        className={classNames('ui-field', className)}
        role="group"
        aria-labelledby={labelId}
        aria-describedby={describedBy || undefined}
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
