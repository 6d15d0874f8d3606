import { type ReactNode, useEffect, useId, useRef } from 'react';
import { createPortal } from 'react-dom';
import { Button } from './Button';
import { classNames } from './class-names';
import './ui.css';

export type DialogProps = {
  title: string;
  onClose: () => void;
  children: ReactNode;
  footer?: ReactNode;
  wide?: boolean;
};

// Not the native <dialog>: that one closes on Escape, and a half-filled form must not vanish
// on a stray key.
export function Dialog({ title, onClose, children, footer, wide = false }: DialogProps) {
  const titleId = useId();
  const boxRef = useRef<HTMLDivElement>(null);

  // Move focus into the box unless a control in it already took it, and give it back on close.
  useEffect(() => {
    const before = document.activeElement;
    const box = boxRef.current;
    if (box && !box.contains(document.activeElement)) box.focus();
    return () => {
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, []);

  return createPortal(
    <div
      className="ui-dialog-backdrop"
      onPointerDown={(event) => {
        // Only a press on the backdrop itself; presses inside the box (or a nested dialog) bubble here too.
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={boxRef}
        className={classNames('ui-dialog', wide && 'ui-dialog--wide')}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
      >
        <div className="ui-dialog__header">
          <h2 id={titleId} className="ui-dialog__title">
            {title}
          </h2>
          <Button variant="ghost" className="ui-dialog__close" aria-label="關閉" onClick={onClose}>
            ✕
          </Button>
        </div>
        <div className="ui-dialog__body">{children}</div>
        {footer !== undefined && footer !== null && (
          <div className="ui-dialog__footer">{footer}</div>
        )}
      </div>
    </div>,
    document.body,
  );
}
