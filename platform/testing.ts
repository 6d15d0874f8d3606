// A stand-in for the host's updater, for the tests of the updater and the screens that use it.
import { type Mock, vi } from 'vitest';

export type SendProgress = (event: string, data: Record<string, unknown>) => void;

export type FakeUpdaterOptions = {
  // The version offered, or null for none.
  version?: string | null;
  // Replaces the check, e.g. with a refusal or one that waits.
  check?: () => Promise<unknown>;
  // Runs while the host installs; it sends progress as the host does and may refuse.
  download?: (send: SendProgress) => Promise<void>;
  restart?: () => Promise<void>;
};

export const offeredRid = 7;

type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

export function fakeUpdaterHost({
  version = null,
  check,
  download = async () => {},
  restart = async () => {},
}: FakeUpdaterOptions = {}): Mock<Invoke> {
  const invoke = vi.fn<Invoke>(async (cmd, args) => {
    switch (cmd) {
      case 'plugin:updater|check':
        if (check) return check();
        return version === null
          ? null
          : {
              rid: offeredRid,
              version,
              currentVersion: '1.1.5',
              date: null,
              body: '',
              rawJson: {},
            };
      case 'plugin:updater|download_and_install':
        await download((event, data) =>
          window.dispatchEvent(
            new CustomEvent(String(args?.onEvent), { detail: { rid: args?.rid, event, data } }),
          ),
        );
        return null;
      case 'plugin:process|restart':
        await restart();
        return null;
      default:
        throw `unknown command ${cmd}`;
    }
  });
  window.__HOST_INTERNALS__ = { invoke };
  return invoke;
}

// The commands the page sent, in order.
export const commandsOf = (invoke: Mock) => invoke.mock.calls.map(([cmd]) => cmd);

// A promise the test settles when it chooses.
export function settleLater<T = void>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((yes) => {
    resolve = yes;
  });
  return { promise, resolve };
}

// A stand-in for the host's window: it takes whatever the page sends and puts a close request
// to the page as the host does for a guarded window.
export function fakeWindowHost() {
  const invoke = vi.fn<Invoke>(async () => null);
  window.__HOST_INTERNALS__ = { invoke };
  const requestClose = () => window.dispatchEvent(new CustomEvent('vossara:close-requested'));
  // The guard the page asked for last, or undefined when it never said.
  const guard = () =>
    invoke.mock.calls.findLast(([cmd]) => cmd === 'plugin:window|guard_close')?.[1]?.guard;
  return { invoke, requestClose, guard };
}
