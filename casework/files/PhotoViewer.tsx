import { Dialog, releaseImagesOnLeave } from '../../ui';

// One photo at full size. There is nothing here to lose, so the dialog's Escape closes it at once,
// and so does a click on the picture.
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
  return (
    <Dialog title={title} onClose={onClose} wide edits="none">
      {/* biome-ignore lint/a11y/useKeyWithClickEvents: Esc closes it from the keyboard */}
      <img
        ref={releaseImagesOnLeave}
        className="files__full"
        src={src}
        alt={alt}
        decoding="async"
        onClick={onClose}
      />
    </Dialog>
  );
}
