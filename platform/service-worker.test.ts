import { afterEach, expect, it, vi } from 'vitest';
import { registerServiceWorker } from './service-worker';

afterEach(() => {
  Reflect.deleteProperty(navigator, 'serviceWorker');
});

// The desktop build is served by the host, and its browser mode by a plain server: a worker there
// would keep serving an old page after the program is updated.
it('registers no service worker outside the phone build', () => {
  const register = vi.fn(async () => ({}));
  Object.defineProperty(navigator, 'serviceWorker', { value: { register }, configurable: true });

  registerServiceWorker();
  window.dispatchEvent(new Event('load'));

  expect(register).not.toHaveBeenCalled();
});
