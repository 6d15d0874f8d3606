// The signature pad and sending the signature; everything else on the page is plain HTML.
(() => {
  // biome-ignore lint/suspicious/noRedundantUseStrict: loaded as a classic script, not a module
  'use strict';
  const form = document.getElementById('sign');
  if (!form) return;
  const pad = form.querySelector('.pad');
  const canvas = pad.querySelector('canvas');
  const clear = pad.querySelector('.pad-clear');
  const name = form.elements.signerName;
  const terms = Array.from(form.querySelectorAll('input[name="term"]'));
  const confirm = form.querySelector('.confirm');
  const error = form.querySelector('.error');
  const context = canvas.getContext('2d');
  let signed = false;
  let sending = false;
  let last = null;

  // The drawing surface has the screen's pixel density, so the signature stays sharp.
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.round(canvas.clientWidth * ratio);
    const height = Math.round(canvas.clientHeight * ratio);
    if (canvas.width === width && canvas.height === height) return;
    // Resizing wipes the drawing: keep what was drawn, scaled to the new size.
    const before = signed ? document.createElement('canvas') : null;
    if (before) {
      before.width = canvas.width;
      before.height = canvas.height;
      before.getContext('2d').drawImage(canvas, 0, 0);
    }
    canvas.width = width;
    canvas.height = height;
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.lineWidth = 2.5;
    context.lineCap = 'round';
    context.lineJoin = 'round';
    context.strokeStyle = '#111827';
    if (before) {
      context.save();
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.drawImage(before, 0, 0, width, height);
      context.restore();
    }
  }

  function point(event) {
    const box = canvas.getBoundingClientRect();
    return { x: event.clientX - box.left, y: event.clientY - box.top };
  }

  function update() {
    pad.classList.toggle('signed', signed);
    clear.disabled = !signed || sending;
    const ready = signed && name.value.trim() !== '' && terms.every((t) => t.checked);
    confirm.disabled = !ready || sending;
    confirm.textContent = sending ? '送出中…' : '確認簽署';
  }

  function showError(text) {
    error.textContent = text;
    error.hidden = !text;
  }

  canvas.addEventListener('pointerdown', (event) => {
    if (sending || (event.pointerType === 'mouse' && event.button !== 0)) return;
    event.preventDefault();
    canvas.setPointerCapture(event.pointerId);
    last = point(event);
    // A tap alone leaves a dot, as a pen would.
    context.beginPath();
    context.moveTo(last.x, last.y);
    context.lineTo(last.x + 0.01, last.y);
    context.stroke();
  });
  canvas.addEventListener('pointermove', (event) => {
    if (!last) return;
    const events = event.getCoalescedEvents ? event.getCoalescedEvents() : [event];
    context.beginPath();
    context.moveTo(last.x, last.y);
    for (const e of events.length ? events : [event]) {
      last = point(e);
      context.lineTo(last.x, last.y);
    }
    context.stroke();
    if (!signed) {
      signed = true;
      update();
    }
  });
  const end = () => {
    last = null;
  };
  for (const type of ['pointerup', 'pointercancel', 'pointerleave', 'lostpointercapture'])
    canvas.addEventListener(type, end);

  clear.addEventListener('click', () => {
    context.clearRect(0, 0, canvas.width, canvas.height);
    signed = false;
    update();
  });
  name.addEventListener('input', update);
  for (const term of terms) term.addEventListener('change', update);
  window.addEventListener('resize', fitCanvas);

  function pictureBase64() {
    return new Promise((resolve, reject) => {
      canvas.toBlob((blob) => {
        if (!blob) return reject(new Error('no picture'));
        const reader = new FileReader();
        reader.onload = () =>
          resolve(String(reader.result).slice(String(reader.result).indexOf(',') + 1));
        reader.onerror = () => reject(reader.error);
        reader.readAsDataURL(blob);
      }, 'image/png');
    });
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (confirm.disabled) return;
    sending = true;
    showError('');
    update();
    try {
      const body = JSON.stringify({
        signerName: name.value.trim(),
        acceptedTerms: terms.map((t) => t.value),
        signaturePng: await pictureBase64(),
      });
      const response = await fetch(window.location.pathname, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body,
        cache: 'no-store',
      });
      // Signed now, or the link changed meanwhile: the page itself says which.
      if (response.ok || response.status === 409 || response.status === 410) {
        window.location.replace(window.location.pathname);
        return;
      }
      showError(
        response.status === 413
          ? '簽名圖太大，請按「清除重簽」後再簽一次。'
          : response.status === 429
            ? '送出太頻繁，請稍候再按一次。'
            : `無法送出簽名（${response.status}），請稍後再試。`,
      );
    } catch {
      showError('無法送出簽名，請確認網路連線後再試一次。');
    }
    sending = false;
    update();
  });

  fitCanvas();
  update();
})();
