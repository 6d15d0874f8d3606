import { afterEach, describe, expect, test } from 'vitest';
import { APP_VERSION, appVersion } from './version';

describe('the version shown', () => {
  afterEach(() => {
    delete (window as { __HOST_INTERNALS__?: unknown }).__HOST_INTERNALS__;
  });

  test.each([
    ['in a browser, the page’s own', undefined, APP_VERSION],
    ['in the desktop program, the running program’s', '1.1.6', '1.1.6'],
    ['a host that says nothing, the page’s own', '', APP_VERSION],
  ])('%s', (_label, hostVersion, shown) => {
    if (hostVersion !== undefined) {
      Object.assign(window, {
        __HOST_INTERNALS__: { invoke: async () => null, version: hostVersion },
      });
    }
    expect(appVersion()).toBe(shown);
  });
});
