// Injected before any page script: the page's only way into the host.
(() => {
  if (window.__HOST_INTERNALS__ || !window.webkit || !window.webkit.messageHandlers) return;
  const channel = window.webkit.messageHandlers.vcmHost;
  const BINARY = 'app://localhost/__host__/';
  // Filled in by the host for each run: the handler is reachable from any frame in the window,
  // but only this script, in the program's own top-level page, knows the token.
  const token = '__VCM_BRIDGE_TOKEN__';
  const rememberedRoot = __VCM_REMEMBERED_ROOT__;
  // The program's version: after an update, the one now running.
  const version = __VCM_VERSION__;

  const isText = (v) => typeof v === 'string';
  const query = (args) =>
    'root=' + encodeURIComponent(args.root) + '&path=' + encodeURIComponent(args.path);

  // Bytes go as raw HTTP bodies: a large array through the message channel
  // would be serialised number by number.
  async function binary(cmd, args, init) {
    let response;
    try {
      response = await fetch(BINARY + cmd + '?' + query(args), {
        ...init,
        headers: { 'x-vcm-bridge': token },
      });
    } catch (e) {
      throw String(e && e.message ? e.message : e);
    }
    if (response.status === 204) return null;
    if (!response.ok) throw await response.text();
    if (cmd === 'fs_read_bytes') return new Uint8Array(await response.arrayBuffer());
    return null;
  }

  function invoke(cmd, args) {
    const a = args === undefined ? {} : args;
    if (a && isText(a.root) && isText(a.path)) {
      if (cmd === 'fs_read_bytes') return binary(cmd, a, { method: 'GET', cache: 'no-store' });
      if (cmd === 'fs_write_bytes' && ArrayBuffer.isView(a.bytes)) {
        const bytes = new Uint8Array(a.bytes.buffer, a.bytes.byteOffset, a.bytes.byteLength);
        return binary(cmd, a, { method: 'POST', body: bytes, cache: 'no-store' });
      }
    }
    let message;
    try {
      message = JSON.stringify({ cmd: String(cmd), args: a, token });
    } catch (e) {
      return Promise.reject('arguments of command ' + cmd + ' cannot be sent: ' + e);
    }
    return channel.postMessage(message).then((reply) => {
      if (reply && reply.ok) return reply.value;
      throw reply ? reply.error : 'no reply from host';
    });
  }

  Object.defineProperty(window, '__HOST_INTERNALS__', {
    value: Object.freeze({ invoke, rememberedRoot, version }),
    writable: false,
    configurable: false,
  });

  // New-window links to web, mail and phone addresses open in the system's
  // default application; every other link behaves as usual.
  const external = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    const wantsNewWindow = link.getAttribute('target') === '_blank' || event.ctrlKey || event.shiftKey;
    if (!wantsNewWindow) return;
    let url;
    try {
      url = new URL(link.getAttribute('href'), document.baseURI);
    } catch {
      return;
    }
    if (!external.has(url.protocol)) return;
    event.preventDefault();
    invoke('plugin:opener|open_url', { url: url.href }).catch((e) => console.error(e));
  });
})();
