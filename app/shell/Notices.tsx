import { useStore } from '../../state/AppProvider';

// Over everything, but clicks pass through: a notice never stands in the way.
export function Notices() {
  const { toasts } = useStore();
  return (
    <div className="notices" role="status" aria-live="polite">
      {toasts.map((toast) => (
        <div key={toast.id} className={`notice notice--${toast.kind}`}>
          {toast.text}
        </div>
      ))}
    </div>
  );
}
