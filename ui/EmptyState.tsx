import type { ReactNode } from 'react';
import { classNames } from './class-names';
import './ui.css';

export type EmptyStateProps = {
  children: ReactNode;
  className?: string;
};

export function EmptyState({ children, className }: EmptyStateProps) {
  return <div className={classNames('ui-empty', className)}>{children}</div>;
}
