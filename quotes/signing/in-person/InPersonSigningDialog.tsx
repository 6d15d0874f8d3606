import { useRef, useState } from 'react';
import { Button, Dialog, DialogCancelButton, Field, TextInput } from '../../../ui';
import { consentTerms, type Quote } from '../../quote';
import { formatMoney } from '../../totals';
import { SignaturePad } from './SignaturePad';
import './in-person.css';

// The drawing as PNG bytes; null when the web view cannot make one.
export type CanvasToPng = (canvas: HTMLCanvasElement) => Promise<Uint8Array | null>;

// The canvas is never filled, so what was not drawn on stays transparent in the picture.
export const canvasPng: CanvasToPng = async (canvas) => {
  try {
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
    return blob ? new Uint8Array(await blob.arrayBuffer()) : null;
  } catch {
    return null;
  }
};

export type InPersonSigningDialogProps = {
  quote: Quote;
  // The dialog closes once this settles, whatever came of it.
  onConfirm: (quote: Quote, signerName: string, png: Uint8Array) => Promise<unknown>;
  onClose: () => void;
  toPng?: CanvasToPng;
};

export function InPersonSigningDialog({
  quote,
  onConfirm,
  onClose,
  toPng = canvasPng,
}: InPersonSigningDialogProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [signerName, setSignerName] = useState('');
  const [ticked, setTicked] = useState(() => consentTerms.map(() => false));
  const [isSigned, setSigned] = useState(false);
  const [isBusy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const canConfirm = !isBusy && isSigned && signerName.trim() !== '' && ticked.every(Boolean);
  // A typed name, a ticked term or a stroke on the pad: the customer's work, not to be lost to a
  // stray tap.
  const changed = signerName !== '' || ticked.some(Boolean) || isSigned;

  // Closing halfway through storing would leave the picture written and the case unsaved.
  const close = () => {
    if (!isBusy) onClose();
  };

  const confirm = async () => {
    const canvas = canvasRef.current;
    if (!canConfirm || !canvas) return;
    setBusy(true);
    setFailure(null);
    const png = await toPng(canvas);
    if (!png || png.length === 0) {
      setFailure('無法產生簽名圖');
      setBusy(false);
      return;
    }
    try {
      await onConfirm(quote, signerName.trim(), png);
    } catch {
      // Already reported by whoever stored it.
    } finally {
      onClose();
    }
  };

  return (
    <Dialog
      title={`${quote.number} 當面簽名`}
      wide
      onClose={close}
      changed={changed}
      edits={{ hint: '請先在對話框中按「確認簽署」或關閉對話框' }}
      footer={
        <>
          <DialogCancelButton disabled={isBusy} />
          <Button variant="primary" disabled={!canConfirm} onClick={() => void confirm()}>
            確認簽署
          </Button>
        </>
      }
    >
      <div className="in-person-signing">
        <div className="in-person-signing__summary">
          <strong>{quote.title}</strong>
          <span>
            含稅總額 {formatMoney(quote.total)}｜{quote.items.length} 項｜有效期限{' '}
            {quote.validUntil || '—'}
          </span>
        </div>
        <Field label="簽署人姓名">
          <TextInput
            autoFocus
            value={signerName}
            placeholder="請客戶填寫本名"
            autoComplete="off"
            disabled={isBusy}
            onChange={(event) => setSignerName(event.target.value)}
          />
        </Field>
        <div className="in-person-signing__terms">
          {consentTerms.map((term, index) => (
            <label key={term} className="ui-check">
              <input
                type="checkbox"
                checked={ticked[index] ?? false}
                disabled={isBusy}
                onChange={(event) => {
                  const { checked } = event.target;
                  setTicked((before) => before.with(index, checked));
                }}
              />
              {term}
            </label>
          ))}
        </div>
        <SignaturePad
          canvasRef={canvasRef}
          isSigned={isSigned}
          onSignedChange={setSigned}
          disabled={isBusy}
        />
        <p className="in-person-signing__note">
          簽署後報價鎖定為「已簽認」，簽名圖與時間存進案件資料夾的 attachments/。
        </p>
        {failure && (
          <p className="in-person-signing__alert" role="alert">
            {failure}
          </p>
        )}
      </div>
    </Dialog>
  );
}
