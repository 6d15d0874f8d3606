import {
  createContext,
  type ReactNode,
  type RefObject,
  useCallback,
  useContext,
  useEffect,
  useId,
  useRef,
  useState,
} from 'react';
import { createPortal } from 'react-dom';
import { useUnsavedEdits } from '../state/unsaved-edits';
import { Button, type ButtonProps } from './Button';
import { classNames } from './class-names';
import { type DialogEdits, useDialogEdits } from './dialog-edits';
import './ui.css';

export type DialogProps = {
  title: string;
  onClose: () => void;
  children: ReactNode;
  footer?: ReactNode;
  wide?: boolean;
  // True while the dialog holds input that closing would throw away. A press beside it, Escape,
  // ✕ and its cancel buttons then ask first, and the window counts it as unsaved edits.
  changed?: boolean;
  // What a save key behind the dialog may do with its typing; by default it is refused.
  edits?: DialogEdits;
};

export const discardQuestion = '要放棄尚未儲存的變更嗎？';

const backdropClass = 'ui-dialog-backdrop';

// How deep a dialog sits in others: one opened from inside a dialog lies over it, even when both
// appear at once and the page puts its box first. Among equals the one opened last is on top.
const DialogLevelContext = createContext(0);

function isTopmost(backdrop: HTMLElement | null): boolean {
  if (!backdrop) return false;
  let top: Element | null = null;
  let topLevel = -1;
  for (const each of document.querySelectorAll(`.${backdropClass}`)) {
    const level = Number((each as HTMLElement).dataset.level);
    if (level >= topLevel) {
      top = each;
      topLevel = level;
    }
  }
  return top === backdrop;
}

type FrameProps = {
  title: string;
  level: number;
  role: 'dialog' | 'alertdialog';
  size: 'small' | 'normal' | 'wide';
  // A press beside the box, Escape while it is on top, and its ✕.
  onDismiss: () => void;
  closeButton: boolean;
  // What takes focus when it opens, unless a control in it already took it; else the box.
  initialFocus?: RefObject<HTMLElement | null>;
  describedBy?: string;
  children: ReactNode;
  footer?: ReactNode;
};

// Not the native <dialog>: that one closes on Escape whatever it holds.
function DialogFrame({
  title,
  level,
  role,
  size,
  onDismiss,
  closeButton,
  initialFocus,
  describedBy,
  children,
  footer,
}: FrameProps) {
  const titleId = useId();
  const backdropRef = useRef<HTMLDivElement>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  // Where focus was before the dialog opened, read while rendering: a control of the dialog that
  // focuses itself as it appears does so before any effect of the dialog runs.
  const [before] = useState(() => document.activeElement);
  const dismiss = useRef(onDismiss);
  dismiss.current = onDismiss;

  // Move focus into the box unless a control in it already took it, and give it back on close.
  useEffect(() => {
    const box = boxRef.current;
    if (box && !box.contains(document.activeElement)) (initialFocus?.current ?? box).focus();
    return () => {
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, [before, initialFocus]);

  // Only the dialog on top answers Escape; one under a nested dialog keeps still. A key that
  // ends a composition (Chinese input) is not the user's Escape; WebKit marks it with 229.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const composing = event.isComposing || event.keyCode === 229;
      if (event.key !== 'Escape' || event.defaultPrevented || composing) return;
      if (!isTopmost(backdropRef.current)) return;
      event.preventDefault();
      dismiss.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  // Spread, since the role is chosen by the caller.
  const named = {
    role,
    'aria-modal': true,
    'aria-labelledby': titleId,
    'aria-describedby': describedBy,
  };

  return createPortal(
    <div
      ref={backdropRef}
      className={classNames(backdropClass, size === 'small' && 'ui-dialog-backdrop--over')}
      data-level={level}
      // Below the notices (z-index 1000) however deep.
      style={{ zIndex: 900 + Math.min(level, 99) }}
      onPointerDown={(event) => {
        // Only a press on the backdrop itself; presses inside the box (or a nested dialog) bubble
        // here too. Its default would move focus to the page, away from a question it opens.
        if (event.target !== event.currentTarget) return;
        event.preventDefault();
        dismiss.current();
      }}
    >
      <div
        ref={boxRef}
        className={classNames(
          'ui-dialog',
          size === 'wide' && 'ui-dialog--wide',
          size === 'small' && 'ui-dialog--small',
        )}
        {...named}
        tabIndex={-1}
      >
        <div className="ui-dialog__header">
          <h2 id={titleId} className="ui-dialog__title">
            {title}
          </h2>
          {closeButton && (
            <Button
              variant="ghost"
              className="ui-dialog__close"
              aria-label="關閉"
              onClick={() => dismiss.current()}
            >
              ✕
            </Button>
          )}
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

// Asked over a dialog that holds changes. Escape and a press beside it keep editing.
function DiscardQuestion({
  level,
  dialogTitle,
  onKeep,
  onDiscard,
}: {
  level: number;
  dialogTitle: string;
  onKeep: () => void;
  onDiscard: () => void;
}) {
  const keepRef = useRef<HTMLButtonElement>(null);
  const textId = useId();
  return (
    <DialogFrame
      title={discardQuestion}
      level={level}
      role="alertdialog"
      size="small"
      closeButton={false}
      onDismiss={onKeep}
      initialFocus={keepRef}
      describedBy={textId}
      footer={
        <>
          <Button ref={keepRef} onClick={onKeep}>
            繼續編輯
          </Button>
          <Button variant="danger" onClick={onDiscard}>
            放棄
          </Button>
        </>
      }
    >
      <p id={textId} className="ui-dialog__question">
        「{dialogTitle}」裡還沒儲存的內容，放棄後就不會留下。
      </p>
    </DialogFrame>
  );
}

// The dialog's guarded close: closes at once when nothing is changed, else asks first.
const DialogCloseContext = createContext<(() => void) | null>(null);

export function useDialogClose(): () => void {
  const close = useContext(DialogCloseContext);
  if (!close) throw new Error('useDialogClose is used outside a Dialog');
  return close;
}

// A footer's "取消": a stray tap on it is like one beside the dialog, so it asks the same way.
export function DialogCancelButton({ children = '取消', ...rest }: Omit<ButtonProps, 'onClick'>) {
  const close = useDialogClose();
  return (
    <Button {...rest} onClick={close}>
      {children}
    </Button>
  );
}

export function Dialog({
  title,
  onClose,
  children,
  footer,
  wide = false,
  changed = false,
  edits,
}: DialogProps) {
  const [asking, setAsking] = useState(false);
  const level = useContext(DialogLevelContext) + 1;
  useUnsavedEdits(changed);
  useDialogEdits(edits);
  const latest = useRef({ changed, onClose });
  latest.current = { changed, onClose };

  const requestClose = useCallback(() => {
    if (latest.current.changed) setAsking(true);
    else latest.current.onClose();
  }, []);

  return (
    <DialogCloseContext.Provider value={requestClose}>
      <DialogFrame
        title={title}
        level={level}
        role="dialog"
        size={wide ? 'wide' : 'normal'}
        closeButton
        onDismiss={requestClose}
        footer={footer}
      >
        <DialogLevelContext.Provider value={level}>{children}</DialogLevelContext.Provider>
      </DialogFrame>
      {asking && (
        <DiscardQuestion
          level={level + 1}
          dialogTitle={title}
          onKeep={() => setAsking(false)}
          onDiscard={() => {
            setAsking(false);
            latest.current.onClose();
          }}
        />
      )}
    </DialogCloseContext.Provider>
  );
}
