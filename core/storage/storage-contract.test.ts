import { expect, test } from 'vitest';
import { MemoryStorage } from './memory-storage';
import { storageContract } from './storage-contract';

// The browser layer runs the same cases on the phone's storage, the desktop layer on the host's.
test.each(storageContract)('memory storage: $name', async ({ run }) => {
  await run(new MemoryStorage());
});

test('the contract catches a backend that breaks it', async () => {
  // A folder whose listings come out in the order things were made.
  class Unsorted extends MemoryStorage {
    override async listDirs(path: string) {
      return (await super.listDirs(path)).reverse();
    }
  }
  const listing = storageContract.find(({ name }) => name.startsWith('lists direct children'));
  await expect(listing?.run(new Unsorted())).rejects.toThrow(/folders: expected/);
});
