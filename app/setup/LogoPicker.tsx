import { type ChangeEvent, useEffect, useState } from 'react';
import { Button } from '../../ui';

// A picked PNG with its preview; the preview's address lives exactly as long as the pick.
export function LogoPicker({
  file,
  onChange,
  onRefused,
}: {
  file: File | null;
  onChange: (file: File | null) => void;
  onRefused: (message: string) => void;
}) {
  const [preview, setPreview] = useState<string | null>(null);

  useEffect(() => {
    if (!file) {
      setPreview(null);
      return;
    }
    const url = URL.createObjectURL(file);
    setPreview(url);
    return () => URL.revokeObjectURL(url);
  }, [file]);

  return (
    <LogoChooser
      imageUrl={preview}
      alt="logo 預覽"
      chooseLabel={file ? '換一張…' : '選擇 PNG…'}
      name={file?.name}
      onPick={onChange}
      onRemove={file ? () => onChange(null) : undefined}
      onRefused={onRefused}
    />
  );
}

export type LogoChooserProps = {
  imageUrl: string | null;
  alt: string;
  chooseLabel: string;
  name?: string;
  onPick: (file: File) => void;
  // Offered only while there is a logo to remove.
  onRemove?: () => void;
  onRefused: (message: string) => void;
};

// The picture (or an empty square), a PNG chooser and "移除"; the caller decides what a pick does.
export function LogoChooser({
  imageUrl,
  alt,
  chooseLabel,
  name,
  onPick,
  onRemove,
  onRefused,
}: LogoChooserProps) {
  function pick(event: ChangeEvent<HTMLInputElement>) {
    const picked = event.target.files?.[0];
    // Cleared, so the same file can be picked again.
    event.target.value = '';
    if (!picked) return;
    const isPng = picked.type === 'image/png' || /\.png$/i.test(picked.name);
    if (isPng) onPick(picked);
    else onRefused('Logo 只能是 PNG 圖片');
  }

  return (
    <div className="logo-picker">
      {imageUrl ? (
        <img className="logo-picker__preview" src={imageUrl} alt={alt} />
      ) : (
        <div className="logo-picker__preview logo-picker__preview--empty" />
      )}
      {/* The native file button speaks the browser's language; ours speaks the user's. */}
      <label className="ui-button ui-button--secondary logo-picker__choose">
        {chooseLabel}
        <input
          className="ui-visually-hidden"
          type="file"
          accept="image/png"
          onChange={pick}
          aria-label="選擇 Logo 檔案"
        />
      </label>
      {name && <span className="logo-picker__name">{name}</span>}
      {onRemove && (
        <Button variant="ghost" onClick={onRemove}>
          移除
        </Button>
      )}
    </div>
  );
}
