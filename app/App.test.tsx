import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { CaseRecord } from '../core/records';
import { commandsOf, fakeUpdaterHost } from '../platform/testing';
import { setUpFolder, type TestWorld, testWorld } from '../state/testing';
import { App } from './App';
import { textSizeKey } from './shell/text-size';
import { APP_VERSION } from './version';

const home = '/home/me/案件';

async function openApp(world: TestWorld, address = '/') {
  window.history.replaceState(null, '', address);
  render(<App environment={() => world.env} />);
  await screen.findAllByText(/案匣/);
}

async function openFolder(options: Parameters<typeof setUpFolder>[2] = {}, address = '/') {
  const world = testWorld();
  const storage = await setUpFolder(world, home, options);
  world.remembered.root = home;
  await openApp(world, address);
  await screen.findByRole('navigation', { name: '主選單' });
  return storage;
}

const navigation = () => within(screen.getByRole('navigation', { name: '主選單' }));
const buttonNames = () =>
  navigation()
    .getAllByRole('button')
    .map((button) => button.textContent);

afterEach(() => {
  window.history.replaceState(null, '', '/');
  localStorage.clear();
  document.documentElement.style.fontSize = '';
});

describe('the frame', () => {
  test('with nothing to open, the very first frame is the wizard', () => {
    render(<App environment={() => testWorld().env} />);
    expect(screen.getByRole('button', { name: '選擇資料夾…' })).toBeInTheDocument();
    expect(screen.queryByText('載入中…')).not.toBeInTheDocument();
  });

  test('a remembered folder shows the loading text until it has opened', async () => {
    const world = testWorld();
    await setUpFolder(world, home);
    world.remembered.root = home;
    render(<App environment={() => world.env} />);
    expect(screen.getByText('載入中…')).toBeInTheDocument();
    await screen.findByRole('navigation', { name: '主選單' });
    expect(screen.queryByText('載入中…')).not.toBeInTheDocument();
  });

  test('a set-up folder opens in the main window with the company and the version', async () => {
    await openFolder();
    expect(screen.getByText('沃莎設計')).toBeInTheDocument();
    expect(screen.getByText(`v${APP_VERSION}`)).toBeInTheDocument();
  });

  test('a failure at start-up shows as an error notice over the wizard', async () => {
    const world = testWorld({
      storageFor: () => {
        throw new Error('找不到磁碟');
      },
    });
    world.remembered.root = home;
    await openApp(world);
    const notice = await screen.findByText('找不到磁碟');
    expect(notice).toHaveClass('notice--error');
  });
});

describe('the side bar', () => {
  const all = ['案件 (0)', '快速丈量', '行程', '客戶', '下單資料庫', '設定', '說明'];
  const withoutCurtain = ['案件 (0)', '行程', '客戶', '設定', '說明'];

  test.each([
    { industry: 'curtain', shown: all },
    { industry: 'generic', shown: withoutCurtain },
    { industry: undefined, shown: withoutCurtain },
  ])('trade $industry shows $shown', async ({ industry, shown }) => {
    const world = testWorld();
    const storage = await setUpFolder(world, home);
    const settings = JSON.parse((await storage.readText('settings.json')) ?? '{}');
    await storage.writeText('settings.json', JSON.stringify({ ...settings, industry }));
    world.remembered.root = home;
    await openApp(world);
    await screen.findByRole('navigation', { name: '主選單' });
    expect(buttonNames()).toEqual(shown);
  });

  test('the cases button counts closed and cancelled cases too', async () => {
    const statuses = ['new', 'measured', 'installed', 'closed', 'cancelled'] as const;
    await openFolder({ cases: statuses.map((status) => ({ status })) });
    expect(navigation().getByRole('button', { name: '案件 (5)' })).toBeInTheDocument();
  });

  test('the current view is highlighted; an open case belongs to the cases button', async () => {
    await openFolder({ cases: [{}] }, '/?view=case');
    const cases = navigation().getByRole('button', { name: '案件 (1)' });
    expect(cases).toHaveAttribute('aria-current', 'page');
    // Screens other than the case list load when first opened.
    expect(await screen.findByRole('heading', { name: '王小姐｜案件 1' })).toBeInTheDocument();
    fireEvent.click(cases);
    expect(screen.getByPlaceholderText('搜尋案號、客戶、案名、地址…')).toBeInTheDocument();
    // The case list stays in sight until the customers screen has loaded.
    fireEvent.click(navigation().getByRole('button', { name: '客戶' }));
    await waitFor(() =>
      expect(navigation().getByRole('button', { name: '客戶' })).toHaveAttribute(
        'aria-current',
        'page',
      ),
    );
    expect(cases).not.toHaveAttribute('aria-current');
    expect(screen.queryByText('載入中…')).not.toBeInTheDocument();
  });

  test('leaving a case with unsaved edits through the side bar asks first', async () => {
    await openFolder({ cases: [{}] }, '/?view=case');
    fireEvent.change(await screen.findByLabelText('案名'), { target: { value: '改過' } });
    const confirm = vi
      .spyOn(window, 'confirm')
      .mockReturnValueOnce(false)
      .mockReturnValueOnce(true);
    fireEvent.click(navigation().getByRole('button', { name: '客戶' }));
    expect(confirm).toHaveBeenCalledWith('有尚未儲存的變更，確定要離開？');
    expect(screen.getByLabelText('案名')).toHaveValue('改過');
    fireEvent.click(navigation().getByRole('button', { name: '客戶' }));
    await waitFor(() => expect(screen.queryByLabelText('案名')).not.toBeInTheDocument());
    // Away from the editor nothing is asked any more.
    fireEvent.click(navigation().getByRole('button', { name: /^案件/ }));
    expect(confirm).toHaveBeenCalledTimes(2);
    confirm.mockRestore();
  });

  test.each([
    { address: '/?view=help', shows: () => screen.getByRole('heading', { name: '快速上手' }) },
    { address: '/?view=settings', shows: () => screen.getByRole('heading', { name: '設定' }) },
    { address: '/?view=customers', shows: () => screen.getByText('王小姐') },
    {
      address: '/?view=nonsense',
      shows: () => screen.getByPlaceholderText('搜尋案號、客戶、案名、地址…'),
    },
  ])('the address $address opens its view', async ({ address, shows }) => {
    await openFolder({}, address);
    await waitFor(() => expect(shows()).toBeInTheDocument());
  });

  // Every view the address can name, in a curtain folder with one case: each opens with its
  // side bar button marked, so a screenshot or a test can start on any of them.
  test.each([
    {
      view: 'cases',
      button: /^案件/,
      shows: () => screen.getByPlaceholderText('搜尋案號、客戶、案名、地址…'),
    },
    { view: 'board', button: /^案件/, shows: () => screen.getByRole('region', { name: '新案件' }) },
    {
      view: 'case',
      button: /^案件/,
      shows: () => screen.getByRole('heading', { name: '王小姐｜案件 1' }),
    },
    {
      view: 'measure',
      button: '快速丈量',
      shows: () => screen.getByRole('heading', { name: '快速丈量' }),
    },
    {
      view: 'schedule',
      button: '行程',
      shows: () => screen.getByRole('heading', { name: '即將到來' }),
    },
    { view: 'customers', button: '客戶', shows: () => screen.getByText('王小姐') },
    {
      view: 'orders',
      button: '下單資料庫',
      shows: () => screen.getByRole('heading', { name: '窗簾下單資料庫' }),
    },
    {
      view: 'settings',
      button: '設定',
      shows: () => screen.getByRole('heading', { name: '設定' }),
    },
    {
      view: 'help',
      button: '說明',
      shows: () => screen.getByRole('heading', { name: '快速上手' }),
    },
  ])('?view=$view opens its view in the open folder', async ({ view, button, shows }) => {
    await openFolder({ cases: [{}] }, `/?view=${view}`);
    await waitFor(() => expect(shows()).toBeInTheDocument());
    expect(navigation().getByRole('button', { name: button })).toHaveAttribute(
      'aria-current',
      'page',
    );
  });

  test.each(['measure', 'orders'])(
    '?view=%s in a generic folder, which does not offer it, opens the case list',
    async (view) => {
      const world = testWorld();
      const storage = await setUpFolder(world, home);
      const settings = JSON.parse((await storage.readText('settings.json')) ?? '{}');
      await storage.writeText(
        'settings.json',
        JSON.stringify({ ...settings, industry: 'generic' }),
      );
      world.remembered.root = home;
      await openApp(world, `/?view=${view}`);
      await screen.findByRole('navigation', { name: '主選單' });
      expect(screen.getByPlaceholderText('搜尋案號、客戶、案名、地址…')).toBeInTheDocument();
      expect(navigation().getByRole('button', { name: /^案件/ })).toHaveAttribute(
        'aria-current',
        'page',
      );
    },
  );

  test('an empty case list leads to the old edition import, and what it brings in is listed', async () => {
    await openFolder();
    fireEvent.click(screen.getByRole('button', { name: '到設定頁匯入舊版資料' }));
    const chooser = screen.getByLabelText('選擇舊版匯出的 JSON 檔…');
    expect(chooser).toHaveFocus();
    expect(navigation().getByRole('button', { name: '設定' })).toHaveAttribute(
      'aria-current',
      'page',
    );
    const old = {
      id: 'OLD-7',
      estimate: { customer: { name: '陳先生', projectName: '陳宅書房' }, rooms: [] },
    };
    fireEvent.change(chooser, {
      target: { files: [new File([JSON.stringify([old])], 'cases.json')] },
    });
    const dialog = await screen.findByRole('dialog', { name: '匯入舊版案件' });
    fireEvent.click(within(dialog).getByRole('button', { name: '匯入' }));
    await screen.findByText('匯入完成：新增客戶 1、新增案件 1、略過 0');
    fireEvent.click(navigation().getByRole('button', { name: '案件 (1)' }));
    expect(screen.getByText('陳宅書房')).toBeInTheDocument();
  });

  test('the help page shows the open folder', async () => {
    await openFolder({}, '/?view=help');
    expect(screen.getByText(home)).toBeInTheDocument();
  });
});

test('a screen that cannot be drawn is told in its place, and the side bar still leads away', async () => {
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
  // A case.json written by hand, without two of the fields every saved case has.
  const handWritten = {
    measurementDate: '2026-09-20',
    nextAction: undefined,
    assignedTo: undefined,
  };
  await openFolder({ cases: [handWritten as unknown as Partial<CaseRecord>] }, '/?view=schedule');
  expect(await screen.findByRole('heading', { name: '這個畫面無法顯示' })).toBeInTheDocument();
  expect(screen.getByRole('alert')).toHaveTextContent('資料夾裡的檔案沒有被更動');
  expect(logged).toHaveBeenCalledWith(
    'screen failed to draw',
    expect.any(Error),
    expect.any(String),
  );

  fireEvent.click(navigation().getByRole('button', { name: /^案件/ }));
  expect(screen.getByPlaceholderText('搜尋案號、客戶、案名、地址…')).toBeInTheDocument();
  expect(screen.queryByText('這個畫面無法顯示')).not.toBeInTheDocument();
  logged.mockRestore();
});

describe('the update offer', () => {
  const strip = () => screen.queryByRole('region', { name: '有新版本' });
  const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
  const pickFolder = async () => {
    fireEvent.click(screen.getByRole('button', { name: '選擇資料夾…' }));
    await vi.waitFor(() => navigation(), { timeout: 10000 });
  };

  test('only over an open folder; put off, it is back when the folder is opened again', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const invoke = fakeUpdaterHost({ version: '1.2.0' });
      const world = testWorld({ pickFolder: async () => home });
      await setUpFolder(world, home);
      render(<App environment={() => world.env} />);
      await wait(3000);
      expect(invoke).not.toHaveBeenCalled();

      await pickFolder();
      await wait(3000);
      expect(strip()).toHaveTextContent('有新版本 v1.2.0 可以更新。');
      fireEvent.click(screen.getByRole('button', { name: '稍後' }));
      expect(strip()).not.toBeInTheDocument();

      fireEvent.click(navigation().getByRole('button', { name: '設定' }));
      fireEvent.click(await vi.waitFor(() => screen.getByRole('button', { name: '更換資料夾…' })));
      await vi.waitFor(() => screen.getByRole('button', { name: '選擇資料夾…' }));
      await pickFolder();
      await wait(3000);
      expect(strip()).toBeInTheDocument();
      expect(commandsOf(invoke)).toEqual(['plugin:updater|check', 'plugin:updater|check']);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('text size', () => {
  test.each([
    { stored: 'normal', px: '16px' },
    { stored: 'xlarge', px: '20px' },
    { stored: 'huge', px: '18px' },
    { stored: null, px: '18px' },
  ])('stored $stored gives a $px root', async ({ stored, px }) => {
    if (stored) localStorage.setItem(textSizeKey, stored);
    await openApp(testWorld());
    expect(document.documentElement.style.fontSize).toBe(px);
  });

  test('without local storage the size is 18 px and nothing breaks', async () => {
    const refuse = () => {
      throw new DOMException('denied', 'SecurityError');
    };
    const get = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(refuse);
    const set = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(refuse);
    try {
      await openApp(testWorld());
      expect(document.documentElement.style.fontSize).toBe('18px');
    } finally {
      get.mockRestore();
      set.mockRestore();
    }
  });
});

test('leaving the app before start-up starts nothing', async () => {
  vi.useFakeTimers();
  try {
    const world = testWorld();
    world.remembered.root = home;
    const storageFor = vi.spyOn(world.env, 'storageFor');
    const { unmount } = render(<App environment={() => world.env} />);
    unmount();
    await act(async () => {
      vi.runAllTimers();
    });
    expect(storageFor).not.toHaveBeenCalled();
  } finally {
    vi.useRealTimers();
  }
});
