// Renders a screen inside the real application state over an in-memory data folder, the way the
// main window would once the folder has opened.
import { render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { AppProvider, useStore } from '../state/AppProvider';
import { setUpFolder, type TestWorld, testWorld, type WatchedStorage } from '../state/testing';

export const testRoot = '/home/me/案件';

// The notices as a plain list, each with its 復原 button when it offers one.
export function NoticeList() {
  const { toasts } = useStore();
  return (
    <ul aria-label="notices">
      {toasts.map((toast) => (
        <li key={toast.id} data-kind={toast.kind}>
          {toast.text}
          {toast.undo && (
            <button type="button" onClick={toast.undo}>
              復原
            </button>
          )}
        </li>
      ))}
    </ul>
  );
}

function WhenOpen({ children }: { children: ReactNode }) {
  const { ready, initialized } = useStore();
  if (!ready || !initialized) return null;
  return (
    <>
      <div data-testid="opened">{children}</div>
      <NoticeList />
    </>
  );
}

export type OpenedFolder = { world: TestWorld; storage: WatchedStorage };

// `prepare` may add to the folder (as another computer would) before the screen opens it.
export async function renderInFolder(
  ui: ReactNode,
  options: Parameters<typeof setUpFolder>[2] & {
    world?: TestWorld;
    prepare?: (storage: WatchedStorage) => Promise<void>;
  } = {},
): Promise<OpenedFolder> {
  const world = options.world ?? testWorld();
  const storage = await setUpFolder(world, testRoot, options);
  await options.prepare?.(storage);
  storage.changes.length = 0;
  world.remembered.root = testRoot;
  render(<AppProvider environment={() => world.env}>{<WhenOpen>{ui}</WhenOpen>}</AppProvider>);
  await screen.findByTestId('opened');
  return { world, storage };
}

/** Stands in for the page's object addresses and records each one made and released, in order. */
export function recordObjectUrls(prefix: string) {
  const made: { url: string; blob: Blob }[] = [];
  const released: string[] = [];
  URL.createObjectURL = (blob: Blob) => {
    const url = `${prefix}${made.length + 1}`;
    made.push({ url, blob });
    return url;
  };
  URL.revokeObjectURL = (url: string) => {
    released.push(url);
  };
  return { made, released };
}

// Stands in for the browser's observer: the test says when the end of the list is in sight.
export class EndInSight {
  static live = new Set<EndInSight>();
  private readonly report: (entries: { isIntersecting: boolean }[]) => void;
  constructor(report: EndInSight['report']) {
    this.report = report;
  }
  observe() {
    EndInSight.live.add(this);
  }
  disconnect() {
    EndInSight.live.delete(this);
  }
  static scrollToEnd() {
    for (const observer of [...EndInSight.live]) observer.report([{ isIntersecting: true }]);
  }
}
