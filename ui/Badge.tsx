import type { ReactNode } from 'react';
import { classNames } from './class-names';
import './ui.css';

export type BadgeTone = 'gray' | 'blue' | 'green' | 'amber' | 'red';

export type BadgeProps = {
  tone?: BadgeTone;
  children: ReactNode;
  className?: string;
};

export function Badge({ tone = 'gray', children, className }: BadgeProps) {
  return <span className={classNames('ui-badge', `ui-badge--${tone}`, className)}>{children}</span>;
}
