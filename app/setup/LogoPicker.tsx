import { type ChangeEvent, useEffect, useState } from 'react';
import { Button } from '../ui';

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

  function pick(event: ChangeEvent<HTMLInputElement>) {
    const picked = event.target.files?.[0];
    event.target.value = '';
    if (!picked) return;
    const isPng = picked.type === 'image/png' || /\.png$/i.test(picked.name);
    if (isPng) onChange(picked);
    else onRefused('Logo 只能是 PNG 圖片');
  }

  return (
    <div className="logo-picker">
      {preview ? (
        <img className="logo-picker__preview" src={preview} alt="logo 預覽" />
      ) : (
        <div className="logo-picker__preview logo-picker__preview--empty" />
      )}
      {/* The native file button speaks the browser's language; ours speaks the user's. */}
      <label className="ui-button ui-button--secondary logo-picker__choose">
        {file ? '換一張…' : '選擇 PNG…'}
        <input
          className="logo-picker__input"
          type="file"
          accept="image/png"
          onChange={pick}
          aria-label="選擇 Logo 檔案"
        />
      </label>
      {file && <span className="logo-picker__name">{file.name}</span>}
      {file && (
        <Button variant="ghost" onClick={() => onChange(null)}>
          移除
        </Button>
      )}
    </div>
  );
}
