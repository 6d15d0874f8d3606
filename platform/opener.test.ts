import { afterEach, describe, expect, it, vi } from 'vitest';
import { openExternal, openFailureMessage } from './opener';

function fakeBridge(impl: () => Promise<unknown> = async () => null) {
  const invoke = vi.fn(impl);
  window.__HOST_INTERNALS__ = { invoke };
  return invoke;
}

describe('openExternal', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it.each([
    'https://line.me/R/ti/p/@someone',
    'http://example.com/a?b=1',
    'mailto:help@example.com',
    'tel:+886212345678',
  ])('hands %s to the host opener unchanged and opens no window', async (url) => {
    const invoke = fakeBridge();
    const open = vi.spyOn(window, 'open').mockReturnValue(null);

    await openExternal(url);

    expect(invoke).toHaveBeenCalledExactlyOnceWith('plugin:opener|open_url', { url });
    expect(open).not.toHaveBeenCalled();
  });

  it('passes on the host refusing the address', async () => {
    fakeBridge(async () => {
      throw 'command plugin:opener|open_url not allowed for this address';
    });

    await expect(openExternal('https://example.com/')).rejects.toBe(
      'command plugin:opener|open_url not allowed for this address',
    );
  });

  it.each([
    ['https://example.com/', ['https://example.com/', '_blank', 'noopener,noreferrer']],
    ['mailto:help@example.com', ['mailto:help@example.com', '_self']],
    ['tel:0212345678', ['tel:0212345678', '_self']],
  ])('in a plain browser opens %s with window.open', async (url, args) => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);

    await openExternal(url);

    expect(open.mock.calls).toStrictEqual([args]);
  });

  it.each([
    'javascript:alert(1)',
    'file:///etc/passwd',
    'app://localhost/index.html',
    'line.me/R/ti/p/@someone',
    '',
  ])('refuses %j without reaching the host or the browser', async (url) => {
    const invoke = fakeBridge();
    const open = vi.spyOn(window, 'open').mockReturnValue(null);

    await expect(openExternal(url)).rejects.toThrow('無法開啟這個位址');

    expect(invoke).not.toHaveBeenCalled();
    expect(open).not.toHaveBeenCalled();
  });
});

describe('openFailureMessage', () => {
  it.each([
    [
      'No application is registered as handling this file',
      '這台電腦沒有可以開啟這種檔案的程式：請安裝能開啟它的程式後再試一次（No application is registered as handling this file）',
    ],
    [
      'Error when getting information for file “/x/a.pdf”: No such file or directory',
      '找不到檔案：它可能已被移走或刪除（Error when getting information for file “/x/a.pdf”: No such file or directory）',
    ],
    [
      'open refused: outside the data folder',
      '這個檔案不在資料夾裡，已拒絕開啟（open refused: outside the data folder）',
    ],
    [
      'open refused: desktop entry',
      '基於安全，不直接開啟這類檔案：它是程式捷徑（open refused: desktop entry）',
    ],
    ['open refused: program', '基於安全，不直接開啟這類檔案：它是執行檔（open refused: program）'],
    ['open refused: script', '基於安全，不直接開啟這類檔案：它是指令碼（open refused: script）'],
    [
      'open refused: web page',
      '基於安全，不直接開啟這類檔案：它是網頁檔（open refused: web page）',
    ],
    // A kind the host may add later is still told as a refusal.
    ['open refused: archive', '基於安全，不直接開啟這類檔案（open refused: archive）'],
    ['open refused: toString', '基於安全，不直接開啟這類檔案（open refused: toString）'],
    ['沒有可開啟 .ics 的程式', '沒有可開啟 .ics 的程式'],
  ])('%s', (text, message) => {
    expect(openFailureMessage(text)).toBe(message);
  });
});
