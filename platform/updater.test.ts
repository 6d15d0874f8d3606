import { afterEach, describe, expect, test, vi } from 'vitest';
import { commandsOf, fakeUpdaterHost, offeredRid, type SendProgress } from './testing';
import { checkForUpdate } from './updater';

const iPhone = 'Mozilla/5.0 (iPhone; CPU iPhone OS 18_0 like Mac OS X) AppleWebKit/605.1.15';

afterEach(() => {
  vi.restoreAllMocks();
});

describe('checkForUpdate', () => {
  test('in a plain browser there is nothing newer', async () => {
    expect(await checkForUpdate()).toBeNull();
  });

  test('on a phone there is nothing newer, and the host is not asked', async () => {
    const invoke = fakeUpdaterHost({ version: '1.2.0' });
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(iPhone);
    expect(await checkForUpdate()).toBeNull();
    expect(invoke).not.toHaveBeenCalled();
  });

  test('nothing offered is nothing newer', async () => {
    const invoke = fakeUpdaterHost();
    expect(await checkForUpdate()).toBeNull();
    expect(invoke.mock.calls).toEqual([['plugin:updater|check', undefined]]);
  });

  test.each([
    ['notes', '修正列印', '修正列印'],
    ['no notes', null, ''],
  ])('an offer with %s gives its version and notes', async (_case, body, shown) => {
    fakeUpdaterHost({ check: async () => ({ rid: 3, version: '1.2.0', body }) });
    expect(await checkForUpdate()).toMatchObject({ version: '1.2.0', body: shown });
  });

  test.each([
    ['with the host message', '無法取得更新資訊：連線逾時', '無法取得更新資訊：連線逾時'],
    ['without a message', undefined, ''],
  ])('a refused check fails as an Error %s', async (_case, reason, message) => {
    fakeUpdaterHost({ check: () => Promise.reject(reason) });
    const failure = await checkForUpdate().catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(message);
  });
});

describe('install', () => {
  async function offered(options: Parameters<typeof fakeUpdaterHost>[0] = {}) {
    const invoke = fakeUpdaterHost({ version: '1.2.0', ...options });
    const update = await checkForUpdate();
    if (!update) throw new Error('no update offered');
    return { invoke, update };
  }

  test('reports the download in percent, then restarts', async () => {
    const { invoke, update } = await offered({
      download: async (send) => {
        send('Started', { contentLength: 7 * 1024 * 1024 });
        send('Progress', { chunkLength: 4 * 1024 * 1024 });
        send('Progress', { chunkLength: 3 * 1024 * 1024 });
        send('Finished', {});
      },
    });
    const progress = vi.fn();
    await update.install(progress);
    expect(progress.mock.calls).toEqual([[57], [100], [100]]);
    expect(invoke.mock.calls.slice(1)).toEqual([
      [
        'plugin:updater|download_and_install',
        { rid: offeredRid, onEvent: 'vossara:updater-event' },
      ],
      ['plugin:process|restart', undefined],
    ]);
  });

  test("another download's events and those after the end are not counted", async () => {
    let send: SendProgress = () => {};
    const { update } = await offered({
      download: async (sender) => {
        send = sender;
        window.dispatchEvent(
          new CustomEvent('vossara:updater-event', {
            detail: { rid: offeredRid + 1, event: 'Finished', data: {} },
          }),
        );
        sender('Started', { contentLength: 200 });
        sender('Progress', { chunkLength: 1 });
      },
    });
    const progress = vi.fn();
    await update.install(progress);
    send('Finished', {});
    expect(progress.mock.calls).toEqual([[1]]);
  });

  test('without a progress callback it installs all the same', async () => {
    const { invoke, update } = await offered({
      download: async (send) => {
        send('Started', {});
        send('Finished', {});
      },
    });
    await update.install();
    expect(commandsOf(invoke).at(-1)).toBe('plugin:process|restart');
  });

  test.each<[string, Parameters<typeof fakeUpdaterHost>[0], string[]]>([
    [
      'a refused download does not restart',
      { download: () => Promise.reject('簽章驗證失敗') },
      ['plugin:updater|check', 'plugin:updater|download_and_install'],
    ],
    [
      'a refused restart',
      { restart: () => Promise.reject('簽章驗證失敗') },
      ['plugin:updater|check', 'plugin:updater|download_and_install', 'plugin:process|restart'],
    ],
  ])('%s fails with the host message', async (_case, options, commands) => {
    const { invoke, update } = await offered(options);
    const failure = await update.install().catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe('簽章驗證失敗');
    expect(commandsOf(invoke)).toEqual(commands);
  });

  test('after a refused download, its events are no longer counted', async () => {
    let send: SendProgress = () => {};
    const { update } = await offered({
      download: async (sender) => {
        send = sender;
        throw '下載中斷';
      },
    });
    const progress = vi.fn();
    await expect(update.install(progress)).rejects.toThrow('下載中斷');
    send('Finished', {});
    expect(progress).not.toHaveBeenCalled();
  });
});
