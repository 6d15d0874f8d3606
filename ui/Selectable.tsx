import type { HTMLAttributes } from 'react';
import { classNames } from './class-names';
import './ui.css';

export type SelectableProps = HTMLAttributes<HTMLElement> & {
  as?: 'span' | 'code' | 'div';
  // For paths and commands, which have no spaces to wrap at.
  breakAnywhere?: boolean;
};

// Text the user may want to copy; the rest of the interface is not selectable.
export function Selectable({
  as: Tag = 'span',
  breakAnywhere,
  className,
  ...rest
}: SelectableProps) {
  return (
    <Tag
      {...rest}
      className={classNames('ui-selectable', breakAnywhere && 'ui-selectable--break', className)}
    />
  );
}
