// A data folder that is not there (an unmounted network drive, a cloud folder not yet synced) is
// never taken for an empty one, and conflict copies of the shared documents are told about.
import { describe, expect, test, vi } from 'vitest';
import { AppStore, missingFolderMessage } from './app-store';
import { setUpFolder, type TestWorld, testWorld, WatchedStorage } from './testing';

const nas = '/mnt/nas/案件';

async function started(world: TestWorld) {
  const store = new AppStore(world.env);
  await store.start();
  return { store, state: () => store.getSnapshot() };
}

const texts = (store: AppStore) => store.getSnapshot().toasts.map((t) => `${t.kind}: ${t.text}`);

async function awayFolder() {
  const world = testWorld();
  const storage = await setUpFolder(world, nas, { cases: [{}] });
  storage.reachable = false;
  world.remembered.root = nas;
  return { world, storage };
}

describe('a remembered folder that is away', () => {
  test('opens nothing, writes nothing, stays remembered, and opens on retry once back', async () => {
    const { world, storage } = await awayFolder();
    const { store, state } = await started(world);
    expect(state()).toMatchObject({ ready: true, root: null, missingRoot: nas, repo: null });
    // The screen says it; no notice on top at start.
    expect(texts(store)).toEqual([]);

    await store.actions.openRoot(nas);
    expect(state()).toMatchObject({ root: null, missingRoot: nas });
    expect(texts(store)).toEqual([`error: ${missingFolderMessage(nas)}`]);
    expect(storage.changes).toEqual([]);
    expect(world.remembered.root).toBe(nas);

    storage.reachable = true;
    await store.actions.openRoot(nas);
    expect(state()).toMatchObject({ root: nas, missingRoot: null, initialized: true });
    expect(state().cases).toHaveLength(1);
    expect(storage.changes).toEqual([]);
  });

  test('another folder chosen instead opens and is remembered; a cancelled pick changes nothing', async () => {
    const pickFolder = vi.fn(async (): Promise<string | null> => null);
    const world = testWorld({ pickFolder });
    (await setUpFolder(world, nas)).reachable = false;
    await setUpFolder(world, '/home/me/案件');
    world.remembered.root = nas;
    const { store, state } = await started(world);

    await store.actions.chooseRoot();
    expect(state()).toMatchObject({ root: null, missingRoot: nas });
    expect(world.remembered.root).toBe(nas);

    pickFolder.mockResolvedValueOnce('/home/me/案件');
    await store.actions.chooseRoot();
    expect(state()).toMatchObject({ root: '/home/me/案件', missingRoot: null, initialized: true });
    expect(world.remembered.root).toBe('/home/me/案件');
  });
});

describe('a folder that goes away while open', () => {
  async function openThenAway() {
    const world = testWorld();
    const storage = await setUpFolder(world, nas, { cases: [{}] });
    world.remembered.root = nas;
    const opened = await started(world);
    storage.reachable = false;
    return { ...opened, storage };
  }

  test('a save is refused with the message and writes nothing', async () => {
    const { store, state, storage } = await openThenAway();
    const [entry] = state().cases;
    if (!entry) throw new Error('no case');
    await expect(store.actions.saveCase(entry.record, { title: '改' })).rejects.toMatchObject({
      message: missingFolderMessage(nas),
    });
    expect(texts(store)).toEqual([`error: ${missingFolderMessage(nas)}`]);
    expect(storage.changes).toEqual([]);
    expect(state()).toMatchObject({ root: nas, initialized: true });
  });

  test('a reload that finds the whole folder gone keeps the folder set up', async () => {
    const { store, state, storage } = await openThenAway();
    // The drive's files are gone from sight, as an unmounted one's are.
    await storage.remove('settings.json');
    await expect(store.actions.refresh()).rejects.toMatchObject({
      message: missingFolderMessage(nas),
    });
    expect(state()).toMatchObject({ root: nas, initialized: true });
    expect(state().cases).toHaveLength(1);
  });
});

test('setting up a folder that vanished after it was picked is refused and creates nothing', async () => {
  const world = testWorld();
  const { store, state } = await started(world);
  await store.actions.openRoot('/home/me/新資料夾');
  expect(state()).toMatchObject({ root: '/home/me/新資料夾', initialized: false });
  const storage = world.folders.get('/home/me/新資料夾');
  if (!storage) throw new Error('no folder');
  storage.reachable = false;

  await expect(store.actions.initialize({ companyName: '沃莎設計' })).rejects.toMatchObject({
    message: missingFolderMessage('/home/me/新資料夾'),
  });
  expect(storage.changes).toEqual([]);
  expect(texts(store)).toEqual([`error: ${missingFolderMessage('/home/me/新資料夾')}`]);
  expect(state().initialized).toBe(false);
});

test('conflict copies of the shared documents are told once each, naming the file', async () => {
  const world = testWorld();
  const storage = await setUpFolder(world, nas, { cases: [{}] });
  await storage.writeText('customers (conflicted copy 2026-09-19 101530).json', '{}');
  world.remembered.root = nas;
  const { store, state } = await started(world);
  const told = (name: string, original: string) =>
    `error: ${original} 有同步衝突副本「${name}」：另一台電腦的版本沒有合併進來，請比對後手動處理。`;
  expect(texts(store)).toEqual([
    told('customers (conflicted copy 2026-09-19 101530).json', 'customers.json'),
  ]);

  await storage.writeText('settings.sync-conflict-20260919-101530-ABCDEF7.json', '{}');
  const [entry] = state().cases;
  if (!entry) throw new Error('no case');
  await store.actions.saveCase(entry.record, { title: '改' });
  expect(texts(store)).toEqual([
    told('customers (conflicted copy 2026-09-19 101530).json', 'customers.json'),
    told('settings.sync-conflict-20260919-101530-ABCDEF7.json', 'settings.json'),
  ]);
  // Nothing was merged or removed.
  expect(await storage.readText('settings.sync-conflict-20260919-101530-ABCDEF7.json')).toBe('{}');
});

describe('a folder this computer used before', () => {
  test('found empty (a mount point without its drive) is not set up afresh, unless picked again', async () => {
    const pickFolder = vi.fn(async (): Promise<string | null> => nas);
    const world = testWorld({ pickFolder });
    world.remembered.root = nas;
    const { store, state } = await started(world);
    expect(state()).toMatchObject({ root: null, missingRoot: nas, initialized: false });

    await store.actions.openRoot(nas);
    expect(state()).toMatchObject({ root: null, missingRoot: nas });

    await store.actions.chooseRoot();
    expect(state()).toMatchObject({ root: nas, missingRoot: null, initialized: false });
  });

  test('whose settings vanish while it is open refuses every write', async () => {
    const world = testWorld();
    const storage = await setUpFolder(world, nas, { cases: [{}] });
    world.remembered.root = nas;
    const { store, state } = await started(world);
    const [entry] = state().cases;
    if (!entry) throw new Error('no case');
    await storage.remove('settings.json');
    storage.changes.length = 0;
    await expect(store.actions.saveCase(entry.record, { title: '改' })).rejects.toMatchObject({
      message: missingFolderMessage(nas),
    });
    expect(storage.changes).toEqual([]);
    expect(store.getSnapshot().toasts).toMatchObject([
      { kind: 'error', text: missingFolderMessage(nas), lasting: true },
    ]);
  });
});

describe('a save that was written', () => {
  // Another computer's half-synced customers.json arrives just after this computer's save.
  class BreaksCustomersAfterSave extends WatchedStorage {
    armed = false;
    override async writeBytes(path: string, bytes: Uint8Array): Promise<void> {
      await super.writeBytes(path, bytes);
      if (this.armed && path.endsWith('case.json')) {
        await super.writeBytes('customers.json', new TextEncoder().encode('{"custo'));
      }
    }
  }

  test('is reported saved when the reload after it fails, and the next save starts from its stamp', async () => {
    const storage = new BreaksCustomersAfterSave();
    const world = testWorld({ storageFor: () => storage, clock: () => new Date().toISOString() });
    await setUpFolder(world, nas, { cases: [{}] });
    world.remembered.root = nas;
    const { store, state } = await started(world);
    const [entry] = state().cases;
    if (!entry) throw new Error('no case');
    storage.armed = true;

    const saved = await store.actions.saveCase(entry.record, { title: '第一次' });
    expect(saved.record.title).toBe('第一次');
    expect(texts(store)).toEqual([
      'error: customers.json 不是合法的 JSON，可能是同步到一半或被手動改壞',
    ]);
    expect(state().cases[0]?.record).toEqual(saved.record);

    const again = await store.actions.saveCase(saved.record, { title: '第二次' });
    expect(again.record.title).toBe('第二次');
    expect(
      JSON.parse((await storage.readText(`cases/${entry.folder}/case.json`)) ?? ''),
    ).toMatchObject({
      title: '第二次',
    });
  });
});

test('a lasting notice stays until it is dismissed; a passing one goes by itself', async () => {
  vi.useFakeTimers();
  try {
    const store = new AppStore(testWorld().env);
    store.actions.notify('沒存到', 'error', { lasting: true });
    store.actions.notify('已儲存');
    await vi.advanceTimersByTimeAsync(60_000);
    const [shown] = store.getSnapshot().toasts;
    expect(store.getSnapshot().toasts).toMatchObject([{ text: '沒存到', lasting: true }]);
    store.actions.dismiss(shown?.id ?? -1);
    expect(store.getSnapshot().toasts).toEqual([]);
  } finally {
    vi.useRealTimers();
  }
});
