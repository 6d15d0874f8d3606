import { type PointerEvent, type RefObject, useEffect, useRef } from 'react';
import { Button } from '../../../ui';

export type SignaturePadProps = {
  canvasRef: RefObject<HTMLCanvasElement | null>;
  isSigned: boolean;
  onSignedChange: (isSigned: boolean) => void;
  disabled?: boolean;
};

const ink = '#111827';
const strokeWidth = 2.5;

type Point = { x: number; y: number };

function pointIn(canvas: HTMLCanvasElement, event: { clientX: number; clientY: number }): Point {
  const box = canvas.getBoundingClientRect();
  return { x: event.clientX - box.left, y: event.clientY - box.top };
}

// Drawing happens in CSS pixels; the transform scales them to the device's pixels.
function prepare(canvas: HTMLCanvasElement): CanvasRenderingContext2D | null {
  const context = canvas.getContext('2d');
  if (!context) return null;
  const scale = window.devicePixelRatio || 1;
  context.setTransform(scale, 0, 0, scale, 0, 0);
  context.lineWidth = strokeWidth;
  context.lineCap = 'round';
  context.lineJoin = 'round';
  context.strokeStyle = ink;
  return context;
}

// The canvas holds as many pixels as the screen shows for it, so strokes stay sharp on dense
// screens. Changing the size wipes the canvas, so it happens only when the size really changed.
function fitToScreen(canvas: HTMLCanvasElement): boolean {
  const box = canvas.getBoundingClientRect();
  const scale = window.devicePixelRatio || 1;
  const width = Math.round(box.width * scale);
  const height = Math.round(box.height * scale);
  if (width === canvas.width && height === canvas.height) return false;
  canvas.width = width;
  canvas.height = height;
  prepare(canvas);
  return true;
}

export function SignaturePad({
  canvasRef,
  isSigned,
  onSignedChange,
  disabled = false,
}: SignaturePadProps) {
  // The pointer drawing the current stroke and where it last was; one stroke at a time, so a
  // palm resting on a tablet does not draw along with the finger.
  const stroke = useRef<{ pointerId: number; last: Point } | null>(null);
  const signed = useRef(isSigned);
  signed.current = isSigned;
  const onChange = useRef(onSignedChange);
  onChange.current = onSignedChange;

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    fitToScreen(canvas);
    // Touches on the pad are only ink: with their default cancelled the browser makes no
    // scrolling, zooming or fling of them, which would otherwise swallow the next tap (on
    // "確認簽署"), and browsers that ignore touch-action do not scroll either. Pointer events
    // still come. React's touch listeners are passive, so these are added by hand.
    const keep = (event: TouchEvent) => {
      if (event.cancelable) event.preventDefault();
    };
    canvas.addEventListener('touchstart', keep, { passive: false });
    canvas.addEventListener('touchmove', keep, { passive: false });
    const stopKeeping = () => {
      canvas.removeEventListener('touchstart', keep);
      canvas.removeEventListener('touchmove', keep);
    };
    if (typeof ResizeObserver === 'undefined') return stopKeeping;
    // A turned tablet gives the pad a new width; the drawing is lost with the old pixels, so the
    // customer signs again.
    const observer = new ResizeObserver(() => {
      if (fitToScreen(canvas) && signed.current) onChange.current(false);
    });
    observer.observe(canvas);
    return () => {
      observer.disconnect();
      stopKeeping();
    };
  }, [canvasRef]);

  const start = (event: PointerEvent<HTMLCanvasElement>) => {
    if (disabled || stroke.current || (event.pointerType === 'mouse' && event.button !== 0)) return;
    const canvas = event.currentTarget;
    event.preventDefault();
    // Keeps the stroke going when the finger slides past the edge and back.
    canvas.setPointerCapture?.(event.pointerId);
    stroke.current = { pointerId: event.pointerId, last: pointIn(canvas, event) };
  };

  const move = (event: PointerEvent<HTMLCanvasElement>) => {
    const current = stroke.current;
    if (!current || current.pointerId !== event.pointerId) return;
    const canvas = event.currentTarget;
    const context = prepare(canvas);
    // Fast strokes deliver several points per frame; drawing to each keeps curves round.
    const native = event.nativeEvent;
    const coalesced =
      typeof native.getCoalescedEvents === 'function' ? native.getCoalescedEvents() : [];
    const points = (coalesced.length > 0 ? coalesced : [native]).map((each) =>
      pointIn(canvas, each),
    );
    if (context) {
      context.beginPath();
      context.moveTo(current.last.x, current.last.y);
      for (const point of points) context.lineTo(point.x, point.y);
      context.stroke();
    }
    current.last = points.at(-1) ?? current.last;
    if (!signed.current) {
      signed.current = true;
      onChange.current(true);
    }
  };

  const end = (event: PointerEvent<HTMLCanvasElement>) => {
    if (stroke.current?.pointerId !== event.pointerId) return;
    stroke.current = null;
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) {
      event.currentTarget.releasePointerCapture(event.pointerId);
    }
  };

  const clear = () => {
    const canvas = canvasRef.current;
    const context = canvas?.getContext('2d');
    if (canvas && context) {
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.clearRect(0, 0, canvas.width, canvas.height);
      prepare(canvas);
    }
    stroke.current = null;
    onChange.current(false);
  };

  return (
    <div className="signature-pad">
      <canvas
        ref={canvasRef}
        className="signature-pad__canvas"
        aria-label="簽名板"
        onPointerDown={start}
        onPointerMove={move}
        onPointerUp={end}
        onPointerLeave={end}
        onPointerCancel={end}
      />
      {!isSigned && (
        <span className="signature-pad__hint" aria-hidden="true">
          請客戶在此簽名
        </span>
      )}
      <Button
        variant="ghost"
        className="signature-pad__clear"
        disabled={!isSigned || disabled}
        onClick={clear}
      >
        清除重簽
      </Button>
    </div>
  );
}
