import { useEffect } from 'react';
import { Dialog } from '../../ui';

// One photo at full size. Unlike a form's dialog there is nothing here to lose, so Esc and a
// click on the picture close it as well.
export function PhotoViewer({
  title,
  src,
  alt,
  onClose,
}: {
  title: string;
  src: string;
  alt: string;
  onClose: () => void;
}) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  return (
    <Dialog title={title} onClose={onClose} wide>
      {/* biome-ignore lint/a11y/useKeyWithClickEvents: Esc closes it from the keyboard */}
      <img className="files__full" src={src} alt={alt} decoding="async" onClick={onClose} />
    </Dialog>
  );
}
