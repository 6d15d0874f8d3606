import type { ComponentPropsWithRef } from 'react';
import { classNames } from './class-names';
import './ui.css';

export type TextInputProps = ComponentPropsWithRef<'input'>;
export type TextAreaProps = ComponentPropsWithRef<'textarea'>;
export type SelectProps = ComponentPropsWithRef<'select'>;

export function TextInput({ type = 'text', className, ...rest }: TextInputProps) {
  return <input {...rest} type={type} className={classNames('ui-input', className)} />;
}

export function TextArea({ className, ...rest }: TextAreaProps) {
  return (
    <textarea {...rest} className={classNames('ui-input', 'ui-input--multiline', className)} />
  );
}

export function Select({ className, ...rest }: SelectProps) {
  return <select {...rest} className={classNames('ui-input', 'ui-input--select', className)} />;
}
