import { useStore } from '../../state/AppProvider';

// Over everything, but clicks pass through: a notice never stands in the way. One about something
// that was not saved stays, with its own close button, until the user has read it.
export function Notices() {
  const { toasts, dismiss } = useStore();
  return (
    <div className="notices" role="status" aria-live="polite">
      {toasts.map((toast) => (
        <div
          key={toast.id}
          className={`notice notice--${toast.kind}${
            toast.lasting || toast.undo ? ' notice--lasting' : ''
          }`}
        >
          {toast.text}
          {toast.undo && (
            <button type="button" className="notice__undo" onClick={toast.undo}>
              復原
            </button>
          )}
          {toast.lasting && (
            // The × is drawn by the stylesheet, so the notice's text is its message alone.
            <button
              type="button"
              className="notice__close"
              aria-label="關閉訊息"
              title="關閉訊息"
              onClick={() => dismiss(toast.id)}
            />
          )}
        </div>
      ))}
    </div>
  );
}
