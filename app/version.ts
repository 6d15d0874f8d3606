import { hostBridge } from '../platform/host';

export const APP_VERSION = '1.1.5';

// The version shown: the running program's in the desktop program (after an update, the new one),
// the page's own in a browser.
export function appVersion(): string {
  const version = hostBridge()?.version;
  return typeof version === 'string' && version !== '' ? version : APP_VERSION;
}
