import { isPhoneBuild } from './phone-build';

// The phone build's service worker keeps the app's files for starting with no network. Only once
// the page has loaded, so the worker's downloads never hold up the first start; a browser that
// cannot register one still runs the app online.
export function registerServiceWorker(): void {
  if (!isPhoneBuild || !('serviceWorker' in navigator)) return;
  const register = () => {
    navigator.serviceWorker.register('./sw.js', { scope: './' }).catch(() => undefined);
  };
  if (document.readyState === 'complete') register();
  else window.addEventListener('load', register, { once: true });
}
