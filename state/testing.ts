// Stand-ins for the host and the browser, for the tests of the state and the screens.
import { vi } from 'vitest';
import { newCaseRecord, newCustomer } from '../core/builders';
import { catalogueRows } from '../core/catalogue-data';
import type { CaseRecord } from '../core/records';
import { CaseRepository } from '../core/repository';
import { MemoryStorage } from '../core/storage/memory-storage';
import type { AppEnvironment } from './app-store';

// Records every change, so a test can tell that a failed step wrote nothing.
export class WatchedStorage extends MemoryStorage {
  readonly changes: string[] = [];
  // False while the folder is away, as an unmounted network drive is.
  reachable = true;

  async isReachable(): Promise<boolean> {
    return this.reachable;
  }

  override async writeBytes(path: string, bytes: Uint8Array): Promise<void> {
    this.changes.push(`write ${path}`);
    await super.writeBytes(path, bytes);
  }

  override async mkdir(path: string): Promise<void> {
    this.changes.push(`mkdir ${path}`);
    await super.mkdir(path);
  }

  override async remove(path: string): Promise<void> {
    this.changes.push(`remove ${path}`);
    await super.remove(path);
  }

  override async rename(from: string, to: string): Promise<void> {
    this.changes.push(`rename ${from} → ${to}`);
    await super.rename(from, to);
  }
}

export type TestWorld = {
  env: AppEnvironment;
  folders: Map<string, WatchedStorage>;
  remembered: { root: string | null };
  released: string[];
};

// Desktop folders persist between openings, as real ones do; browser folders start empty each time.
export function testWorld(overrides: Partial<AppEnvironment> = {}): TestWorld {
  const folders = new Map<string, WatchedStorage>();
  const remembered = { root: null as string | null };
  const released: string[] = [];
  let urls = 0;
  const desktop = overrides.desktop ?? true;
  // The phone build keeps its folder between openings too.
  const persistent = desktop || overrides.phone === true;
  const env: AppEnvironment = {
    desktop,
    phone: false,
    mobile: false,
    query: new URLSearchParams(),
    storageFor: (root) => {
      if (!persistent) return new MemoryStorage();
      const storage = folders.get(root) ?? new WatchedStorage();
      folders.set(root, storage);
      return storage;
    },
    pickFolder: vi.fn(async () => null),
    mobileRoot: vi.fn(async () => '/home/me/Documents/案件資料'),
    readRememberedRoot: () => remembered.root,
    rememberRoot: (root) => {
      remembered.root = root;
    },
    catalogue: catalogueRows,
    logoUrls: {
      create: () => `blob:logo-${++urls}`,
      release: (url) => released.push(url),
    },
    today: () => new Date(2026, 8, 19, 10),
    ...overrides,
  };
  return { env, folders, remembered, released };
}

// A set-up folder with one customer and the given cases, written as another computer would.
export async function setUpFolder(
  world: TestWorld,
  root: string,
  { industry = 'curtain', cases = [] as Partial<CaseRecord>[] } = {},
): Promise<WatchedStorage> {
  const storage = world.env.storageFor(root) as WatchedStorage;
  const repository = new CaseRepository(storage, () => '2026-09-01T02:00:00.000Z');
  await repository.initialize('沃莎設計', undefined, { industry });
  const customer = await repository.upsertCustomer(newCustomer({ name: '王小姐' }));
  for (const [i, fields] of cases.entries()) {
    const id = `VSC-20260910-${String(i + 1).padStart(4, '0')}`;
    const record = {
      ...newCaseRecord({ id, customerId: customer.id, title: `案件 ${i + 1}` }),
      ...fields,
    };
    await repository.saveCase(record, customer.name, null);
  }
  storage.changes.length = 0;
  return storage;
}
