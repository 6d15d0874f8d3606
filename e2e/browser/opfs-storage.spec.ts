// The phone build's data folder in the browser's private file system: the storage contract in a
// real engine, both ways of writing, and a page closed in the middle of a write.
import { expect, type Page, test } from '@playwright/test';
import { coreBundle } from '../desktop/core-bundle.mjs';

type Writer = 'stream' | 'worker';
type Opfs = {
  readText(path: string): Promise<string | null>;
  writeText(path: string, text: string): Promise<void>;
  isReachable(): Promise<boolean>;
};
type Core = {
  OpfsStorage: new (root: string, writer?: Writer) => Opfs;
  storageContract: { name: string; run(storage: Opfs): Promise<void> }[];
};
const core = () => (window as unknown as { vcmCore: Core }).vcmCore;

// A bare page of the test server's origin, which the private file system belongs to.
async function openBare(page: Page) {
  await page.route('**/opfs-contract.html', (route) =>
    route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>t</title>' }),
  );
  await page.goto('/opfs-contract.html');
  await page.addScriptTag({ content: await coreBundle() });
  await page.addScriptTag({ content: `window.core = ${core.toString()};` });
}

// An empty data folder at the top of the private file system, as the phone build makes its own.
async function freshFolder(page: Page, root: string) {
  await page.evaluate(async (root) => {
    const top = await navigator.storage.getDirectory();
    await top.removeEntry(root, { recursive: true }).catch(() => {});
    await top.getDirectoryHandle(root, { create: true });
  }, root);
}

for (const writer of ['stream', 'worker'] as const) {
  test(`the private file system keeps the storage contract, writing through a ${writer}`, async ({
    page,
  }) => {
    await openBare(page);
    const names = await page.evaluate(() => core().storageContract.map(({ name }) => name));
    expect(names.length).toBeGreaterThan(0);
    const failures: string[] = [];
    for (const [i, name] of names.entries()) {
      const root = `contract-${writer}-${i}`;
      await freshFolder(page, root);
      const failure = await page.evaluate(
        ({ i, root, writer }) => {
          const contractCase = core().storageContract[i];
          if (!contractCase) return 'no such case';
          return contractCase.run(new (core().OpfsStorage)(root, writer)).then(
            () => null,
            (error: Error) => error.message,
          );
        },
        { i, root, writer },
      );
      if (failure) failures.push(`${name}: ${failure}`);
    }
    expect(failures).toEqual([]);
  });
}

test('a missing data folder is told, never made again by a write', async ({ page }) => {
  await openBare(page);
  const outcome = await page.evaluate(async () => {
    const storage = new (core().OpfsStorage)('gone-folder');
    const reachable = await storage.isReachable();
    const error = await storage.writeText('settings.json', '{}').then(
      () => null,
      (e: { code: string; message: string }) => ({ code: e.code, message: e.message }),
    );
    const top = await navigator.storage.getDirectory();
    const made = await top.getDirectoryHandle('gone-folder').then(
      () => true,
      () => false,
    );
    return { reachable, error, made };
  });
  expect(outcome).toEqual({
    reachable: false,
    error: { code: 'io', message: expect.stringContaining('找不到手機資料夾「gone-folder」') },
    made: false,
  });
});

// Whenever the page goes, the document on disk is one whole version: the old or the new.
for (const writer of ['stream', 'worker'] as const) {
  test(`a page closed while writing through a ${writer} leaves a whole document`, async ({
    context,
  }) => {
    const root = `closing-${writer}`;
    const page = await context.newPage();
    await openBare(page);
    await freshFolder(page, root);
    await page.evaluate(
      async ({ root, writer }) => {
        const storage = new (core().OpfsStorage)(root, writer);
        await storage.writeText('customers.json', JSON.stringify({ version: 'old' }));
        // Not awaited: the page closes under it.
        void storage.writeText(
          'customers.json',
          JSON.stringify({ version: 'new', padding: 'x'.repeat(24 * 1024 * 1024) }),
        );
      },
      { root, writer },
    );
    await page.close();

    const next = await context.newPage();
    await openBare(next);
    const found = await next.evaluate(async (root) => {
      const text = await new (core().OpfsStorage)(root).readText('customers.json');
      return JSON.parse(text ?? 'null')?.version ?? null;
    }, root);
    expect(['old', 'new']).toContain(found);
  });
}
