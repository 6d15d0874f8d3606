import type { HostBridge } from './host-bridge';

declare global {
  interface Window {
    // Injected by the desktop host before the page's scripts run; absent in a plain browser.
    __HOST_INTERNALS__?: HostBridge;
  }
}
