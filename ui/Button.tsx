import type { ComponentPropsWithRef } from 'react';
import { classNames } from './class-names';
import './ui.css';

export type ButtonVariant = 'primary' | 'secondary' | 'danger' | 'ghost';

export type ButtonProps = ComponentPropsWithRef<'button'> & {
  variant?: ButtonVariant;
};

// Defaults to type="button" so a button inside a form never submits it by accident.
export function Button({
  variant = 'secondary',
  type = 'button',
  className,
  ...rest
}: ButtonProps) {
  return (
    <button
      {...rest}
      type={type}
      className={classNames('ui-button', `ui-button--${variant}`, className)}
    />
  );
}
