import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  commandsOf,
  type FakeUpdaterOptions,
  fakeUpdaterHost,
  settleLater,
} from '../../platform/testing';
import { UpdateBanner } from './UpdateBanner';

const offerText = '有新版本 v1.2.0 可以更新。';
const strip = () => screen.queryByRole('region', { name: '有新版本' });
const findStrip = () => screen.findByRole('region', { name: '有新版本' });
const installButton = () => screen.queryByRole('button', { name: '立即更新並重新啟動' });
const laterButton = () => screen.queryByRole('button', { name: '稍後' });

const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

// The rest of the test waits for what it looks for, which Testing Library does with real timers.
async function waitForCheck(ms = 3000) {
  await wait(ms);
  vi.useRealTimers();
}

// The banner as the main window shows it, with its check come back.
async function offered(options: FakeUpdaterOptions = {}) {
  const invoke = fakeUpdaterHost({ version: '1.2.0', ...options });
  render(<UpdateBanner />);
  await waitForCheck();
  await findStrip();
  return invoke;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});

afterEach(() => {
  vi.useRealTimers();
});

describe('the update banner', () => {
  test('checks 3 seconds after it appears and offers the version found', async () => {
    const invoke = fakeUpdaterHost({ version: '1.2.0' });
    const { container } = render(<UpdateBanner />);
    await wait(2999);
    expect(invoke).not.toHaveBeenCalled();
    expect(container).toBeEmptyDOMElement();

    await waitForCheck(1);
    expect(commandsOf(invoke)).toEqual(['plugin:updater|check']);
    const shown = await findStrip();
    expect(within(shown).getByRole('paragraph').textContent).toBe(offerText);
    expect(within(shown).getByText('v1.2.0').tagName).toBe('STRONG');
    expect(installButton()).toHaveClass('ui-button--primary');
    expect(laterButton()).toBeInTheDocument();
  });

  test('put off, it stays away and does not check again', async () => {
    const invoke = await offered();
    fireEvent.click(laterButton() as HTMLElement);
    expect(strip()).not.toBeInTheDocument();
    expect(commandsOf(invoke)).toEqual(['plugin:updater|check']);
  });

  test.each<[string, FakeUpdaterOptions]>([
    ['nothing is offered', {}],
    ['the check fails', { check: () => Promise.reject('無法取得更新資訊：連線逾時') }],
  ])('when %s it shows nothing', async (_case, options) => {
    const invoke = fakeUpdaterHost(options);
    const { container } = render(<UpdateBanner />);
    await waitForCheck();
    expect(invoke).toHaveBeenCalledOnce();
    // Lets the answer reach the banner.
    await act(() => invoke.mock.results[0]?.value.catch(() => {}));
    expect(container).toBeEmptyDOMElement();
  });

  test('gone before 3 seconds, it never checks', async () => {
    const invoke = fakeUpdaterHost({ version: '1.2.0' });
    const { unmount } = render(<UpdateBanner />);
    await wait(2999);
    unmount();
    await wait(60_000);
    expect(invoke).not.toHaveBeenCalled();
  });

  test('installing shows the download in place of the buttons, then restarts', async () => {
    const rest = settleLater();
    const invoke = await offered({
      download: async (send) => {
        send('Started', { contentLength: 7 * 1024 * 1024 });
        send('Progress', { chunkLength: 4 * 1024 * 1024 });
        await rest.promise;
        send('Progress', { chunkLength: 3 * 1024 * 1024 });
        send('Finished', {});
      },
    });
    fireEvent.click(installButton() as HTMLElement);
    expect(await screen.findByText('下載中… 57%')).toBeInTheDocument();
    expect(installButton()).not.toBeInTheDocument();
    expect(laterButton()).not.toBeInTheDocument();
    expect(commandsOf(invoke)).not.toContain('plugin:process|restart');

    await act(async () => rest.resolve());
    expect(await screen.findByText('下載中… 100%')).toBeInTheDocument();
    expect(commandsOf(invoke)).toEqual([
      'plugin:updater|check',
      'plugin:updater|download_and_install',
      'plugin:process|restart',
    ]);
  });

  test('a failed install brings the buttons back without a word', async () => {
    const invoke = await offered({
      download: async (send) => {
        send('Started', { contentLength: 100 });
        send('Progress', { chunkLength: 30 });
        throw '簽章驗證失敗';
      },
    });
    fireEvent.click(installButton() as HTMLElement);
    expect(await screen.findByRole('button', { name: '立即更新並重新啟動' })).toBeEnabled();
    expect(laterButton()).toBeInTheDocument();
    expect(screen.queryByText(/下載中/)).not.toBeInTheDocument();
    expect(screen.queryByText(/簽章驗證失敗/)).not.toBeInTheDocument();
    expect(commandsOf(invoke)).not.toContain('plugin:process|restart');
  });
});
