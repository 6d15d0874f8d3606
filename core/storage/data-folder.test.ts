import { afterEach, describe, expect, test, vi } from 'vitest';
import {
  isMobileDevice,
  pickDataFolder,
  readRememberedDataFolder,
  rememberDataFolder,
} from './data-folder';

const iPhone = 'Mozilla/5.0 (iPhone; CPU iPhone OS 18_0 like Mac OS X) AppleWebKit/605.1.15';
const mac = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15';

describe('isMobileDevice', () => {
  test.each([
    [{ userAgent: iPhone }, true],
    [{ userAgent: 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)' }, true],
    [{ userAgent: 'Mozilla/5.0 (iPod touch; CPU iPhone OS 15_0 like Mac OS X)' }, true],
    [{ userAgent: mac, platform: 'MacIntel', maxTouchPoints: 5 }, true],
    [{ userAgent: mac, platform: 'MacIntel', maxTouchPoints: 1 }, false],
    [{ userAgent: mac, platform: 'MacIntel', maxTouchPoints: 0 }, false],
    [
      {
        userAgent: 'Mozilla/5.0 (X11; Linux x86_64)',
        platform: 'Linux x86_64',
        maxTouchPoints: 10,
      },
      false,
    ],
    [{}, false],
    [undefined, false],
  ])('%j → %s', (device, expected) => {
    expect(isMobileDevice(device)).toBe(expected);
  });

  test('reads the browser when not told', () => {
    expect(isMobileDevice()).toBe(false);
  });
});

describe('pickDataFolder', () => {
  test('on a phone asks the host for its fixed folder', async () => {
    const invoke = vi.fn(async () => '/var/mobile/Documents/案件資料');
    expect(await pickDataFolder(invoke, true)).toBe('/var/mobile/Documents/案件資料');
    expect(invoke).toHaveBeenCalledExactlyOnceWith('mobile_data_root');
  });

  test('passes a failure of the phone folder on as it came', async () => {
    await expect(pickDataFolder(() => Promise.reject('unknown path'), true)).rejects.toBe(
      'unknown path',
    );
  });

  test.each([
    ['/Users/lin/NAS/案件', '/Users/lin/NAS/案件'],
    [null, null],
    [['/a', '/b'], null],
    [undefined, null],
  ])(
    'on a computer opens the folder picker; an answer of %j gives %j',
    async (answer, expected) => {
      const invoke = vi.fn(async () => answer);
      expect(await pickDataFolder(invoke, false)).toBe(expected);
      expect(invoke).toHaveBeenCalledExactlyOnceWith('plugin:dialog|open', {
        options: { directory: true, multiple: false, title: '選擇案件資料存放位置' },
      });
    },
  );
});

describe('the remembered data folder in a plain browser', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    localStorage.clear();
  });

  test('is kept under its key and forgotten again', () => {
    expect(readRememberedDataFolder()).toBeNull();
    rememberDataFolder('/Users/lin/案件');
    expect(localStorage.getItem('vossara-case-manager:root')).toBe('/Users/lin/案件');
    expect(readRememberedDataFolder()).toBe('/Users/lin/案件');
    rememberDataFolder('');
    expect(readRememberedDataFolder()).toBeNull();
    rememberDataFolder('/x');
    rememberDataFolder();
    expect(readRememberedDataFolder()).toBeNull();
  });

  test('refusals of the local storage are swallowed', () => {
    const refuse = () => {
      throw new DOMException('quota', 'QuotaExceededError');
    };
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(refuse);
    vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(refuse);
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(refuse);
    expect(() => rememberDataFolder('/x')).not.toThrow();
    expect(() => rememberDataFolder(null)).not.toThrow();
    expect(readRememberedDataFolder()).toBeNull();
  });
});

describe('the remembered data folder in the desktop program', () => {
  afterEach(() => {
    localStorage.clear();
  });

  // The host answers the command at once, or as told.
  function host(rememberedRoot: unknown, answer: () => Promise<unknown> = async () => null) {
    const invoke = vi.fn(answer);
    window.__HOST_INTERNALS__ = { invoke, rememberedRoot } as typeof window.__HOST_INTERNALS__;
    return invoke;
  }

  test.each([
    ['/mnt/nas/案件資料', '/mnt/nas/案件資料'],
    [null, null],
    ['', null],
    [undefined, null],
    [42, null],
    [['/a'], null],
  ])('is what the host remembers: %j reads as %j', (remembered, expected) => {
    host(remembered);
    // Whatever the page kept from before is not the host's word.
    localStorage.setItem('vossara-case-manager:root', '/srv/elsewhere');
    expect(readRememberedDataFolder()).toBe(expected);
  });

  test.each([
    ['/mnt/nas/案件資料', '/mnt/nas/案件資料'],
    [null, null],
    ['', null],
    [undefined, null],
  ])('is handed to the host to keep: %j as %j, never to the local storage', (path, root) => {
    const invoke = host(null);
    rememberDataFolder(path);
    expect(invoke).toHaveBeenCalledExactlyOnceWith('plugin:folder|remember', { root });
    expect(localStorage.length).toBe(0);
  });

  // Left unhandled, the rejection would fail the run.
  test.each([
    ['a refusal', () => Promise.reject('folder not opened by the user')],
    [
      'a bridge that throws at once',
      () => {
        throw new Error('bridge gone');
      },
    ],
  ])('is left not remembered on %s, with nothing thrown', async (_, answer) => {
    const invoke = host(null, answer);
    expect(() => rememberDataFolder('/mnt/usb/picked-elsewhere')).not.toThrow();
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledOnce());
    expect(localStorage.length).toBe(0);
  });
});
