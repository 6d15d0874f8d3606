// What another computer (or a sync engine) changes in the open folder shows here without a click.
import { describe, expect, test } from 'vitest';
import { AppStore } from './app-store';
import { setUpFolder, testWorld, WatchedStorage } from './testing';

const root = '/mnt/nas/案件';

// The host's watcher, played by the test: it calls back when told the folder changed.
function watchedWorld(storage?: WatchedStorage) {
  const watcher = {
    roots: [] as (string | null)[],
    changed: (): unknown => undefined,
  };
  const world = testWorld({
    ...(storage ? { storageFor: () => storage } : {}),
    watchFolder: (watched, onChange) => {
      watcher.roots.push(watched);
      watcher.changed = onChange;
      return () => watcher.roots.push(null);
    },
  });
  return { world, watcher };
}

async function opened(storage?: WatchedStorage) {
  const { world, watcher } = watchedWorld(storage);
  const folder = await setUpFolder(world, root, { cases: [{}] });
  world.remembered.root = root;
  const store = new AppStore(world.env);
  await store.start();
  return { store, state: () => store.getSnapshot(), folder, watcher };
}

// Saved as another computer would: straight into the folder.
async function saveElsewhere(storage: WatchedStorage, title: string) {
  const path = 'cases/VSC-20260910-0001_王小姐/case.json';
  const record = JSON.parse((await storage.readText(path)) ?? '');
  await storage.writeText(
    path,
    JSON.stringify({ ...record, title, updatedAt: new Date().toISOString() }),
  );
}

const until = async (check: () => boolean) => {
  while (!check()) await new Promise((resolve) => setTimeout(resolve, 5));
};

describe('changes made elsewhere', () => {
  test('show without a click, and the folder is watched only while open', async () => {
    const { store, state, folder, watcher } = await opened();
    expect(watcher.roots).toEqual([root]);

    await saveElsewhere(folder, '另一台電腦改的');
    watcher.changed();
    await until(() => state().cases[0]?.record.title === '另一台電腦改的');

    store.actions.closeRoot();
    expect(watcher.roots).toEqual([root, null]);
  });

  test('a folder that cannot be read after a change is told once, and the notice goes once it can', async () => {
    const { state, folder, watcher } = await opened();
    const good = (await folder.readText('customers.json')) ?? '';
    await folder.writeText('customers.json', '{"half');
    // The store's handler hands back its work, so each change is waited for to the end.
    const changed = () => watcher.changed() as Promise<void>;
    await changed();
    await changed();
    await saveElsewhere(folder, '又改了');
    await changed();
    expect(state().toasts).toMatchObject([
      {
        kind: 'error',
        text: 'customers.json 不是合法的 JSON，可能是同步到一半或被手動改壞',
        lasting: true,
      },
    ]);

    await folder.writeText('customers.json', good);
    watcher.changed();
    await until(() => state().toasts.length === 0);
    expect(state().cases[0]?.record.title).toBe('又改了');
  });

  test('a reload begun before a save never puts the older data back after it', async () => {
    // Holds the reading of order-library.json, the last of a reload, as a slow drive would: the
    // held reload has already read the case as it was before the save.
    class SlowStorage extends WatchedStorage {
      hold = false;
      held: (() => void) | null = null;
      override async readText(path: string): Promise<string | null> {
        const text = await super.readText(path);
        if (path === 'order-library.json' && this.hold) {
          this.hold = false;
          await new Promise<void>((resolve) => {
            this.held = resolve;
          });
        }
        return text;
      }
    }
    const slow = new SlowStorage();
    const { store, state, watcher } = await opened(slow);
    slow.hold = true;
    // The store's handler hands back its work, so the test can wait for it to end.
    const refreshed = watcher.changed() as unknown as Promise<void>;
    await until(() => slow.held !== null);

    const [entry] = state().cases;
    if (!entry) throw new Error('no case');
    const saved = await store.actions.saveCase(entry.record, { title: '剛存的' });
    slow.held?.();
    await refreshed;
    expect(state().cases[0]?.record).toEqual(saved.record);
  });
});
