import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { CaseRecord, Settings } from '../../core/records';
import { CaseRepository } from '../../core/repository';
import type { WatchedStorage } from '../../state/testing';
import { EndInSight, renderInFolder, testRoot } from '../testing';
import { CaseList, rowsAtOnce } from './CaseList';

// Numbered VSC-20260910-0001… in this order.
const sample: Partial<CaseRecord>[] = [
  {
    title: '客廳窗簾',
    address: '大安區信義路',
    assignedTo: '阿明',
    status: 'measurement-pending',
    nextAction: '週三前回覆布樣，並確認軌道顏色',
  },
  { title: '主臥捲簾', status: 'closed' },
  { title: '書房百葉', customerId: 'c-gone', status: 'in-production' },
];

const number = (n: number) => `VSC-20260910-${String(n).padStart(4, '0')}`;

const changeSettings =
  (changes: Partial<Settings>) =>
  async (storage: WatchedStorage): Promise<void> => {
    const repository = new CaseRepository(storage);
    const settings = await repository.loadSettings();
    if (!settings) throw new Error('the folder has no settings');
    await repository.saveSettings({ ...settings, ...changes });
  };

function showList(options: Parameters<typeof renderInFolder>[1] = {}) {
  const onOpenCase = vi.fn();
  const opened = renderInFolder(<CaseList onOpenCase={onOpenCase} />, options);
  return opened.then(() => onOpenCase);
}

const searchBox = () => screen.getByPlaceholderText('搜尋案號、客戶、案名、地址…');
const search = (text: string) => fireEvent.change(searchBox(), { target: { value: text } });
const showClosed = () => fireEvent.click(screen.getByLabelText('顯示已結案／取消'));
const viewButton = (name: '清單' | '看板') => screen.getByRole('button', { name });

const rowOf = (caseNumber: string) => {
  const row = screen.getByRole('cell', { name: caseNumber }).closest('tr');
  if (!row) throw new Error(`no row for ${caseNumber}`);
  return row;
};

const listedNumbers = () =>
  screen
    .queryAllByRole('row')
    .slice(1)
    .map((row) => within(row).getAllByRole('cell')[0]?.textContent);

const column = (label: RegExp | string) => screen.getByRole('region', { name: label });
const columnLabels = () =>
  screen.getAllByRole('region').map((region) => within(region).getByRole('heading').textContent);

describe('the list', () => {
  test('shows each open case in its six columns, dashes where nothing is set', async () => {
    await showList({ cases: sample });
    expect(screen.getAllByRole('columnheader').map((header) => header.textContent)).toEqual([
      '案號',
      '客戶／案名',
      '階段',
      '負責人',
      '下一步',
      '更新',
    ]);
    const cells = (caseNumber: string) =>
      within(rowOf(caseNumber))
        .getAllByRole('cell')
        .map((cell) => cell.textContent);
    expect(cells(number(1))).toEqual([
      number(1),
      '王小姐客廳窗簾｜大安區信義路',
      '待安排丈量',
      '阿明',
      '週三前回覆布樣，並確認軌道顏色',
      '2026/09/01',
    ]);
    expect(cells(number(3))).toEqual([
      number(3),
      '（未知客戶）書房百葉',
      '工廠製作中',
      '—',
      '—',
      '2026/09/01',
    ]);
    expect(screen.getByText('週三前回覆布樣，並確認軌道顏色').closest('td')).toHaveAttribute(
      'title',
      '週三前回覆布樣，並確認軌道顏色',
    );
    expect(listedNumbers()).toEqual([number(1), number(3)]);
  });

  test('the stage badge carries the stage tone and the label the folder gives it', async () => {
    await showList({
      cases: sample,
      prepare: changeSettings({ statusLabels: { 'measurement-pending': '等丈量' } }),
    });
    const badge = within(rowOf(number(1))).getByText('等丈量');
    expect(badge).toHaveClass('ui-badge--amber');
    expect(within(rowOf(number(3))).getByText('工廠製作中')).toHaveClass('ui-badge--blue');
  });

  test.each([
    [
      'a click',
      (row: HTMLElement) => fireEvent.click(within(row).getByText('客廳窗簾｜大安區信義路')),
    ],
    ['Enter', (row: HTMLElement) => fireEvent.keyDown(row, { key: 'Enter' })],
  ])('%s on a row opens its case', async (_, act) => {
    const onOpenCase = await showList({ cases: sample });
    act(rowOf(number(1)));
    expect(onOpenCase).toHaveBeenCalledWith(number(1));
  });
});

describe('searching', () => {
  test.each([
    ['  客廳  ', [number(1)]],
    ['阿明', [number(1)]],
    ['（未知客戶）', [number(3)]],
    ['vsc-20260910-0003', [number(3)]],
  ])('%j keeps %j', async (text, kept) => {
    await showList({ cases: sample });
    search(text);
    await waitFor(() => expect(listedNumbers()).toEqual(kept));
  });

  test('a closed case is found only with the closed filter on', async () => {
    await showList({ cases: sample });
    search(number(2));
    expect(await screen.findByText('沒有符合的案件。')).toBeInTheDocument();
    expect(screen.queryByRole('table')).not.toBeInTheDocument();

    showClosed();
    await waitFor(() => expect(listedNumbers()).toEqual([number(2)]));
    expect(within(rowOf(number(2))).getByText('已結案')).toHaveClass('ui-badge--green');
  });

  test('a folder without cases says how to start', async () => {
    await showList();
    expect(
      screen.getByText('還沒有案件。按「新增案件」建立第一筆，或到設定頁匯入舊版資料。'),
    ).toBeInTheDocument();
    search('王');
    await waitFor(() => expect(searchBox()).toHaveValue('王'));
    expect(screen.queryByText('沒有符合的案件。')).not.toBeInTheDocument();
  });
});

describe('the board', () => {
  afterEach(() => {
    window.history.replaceState(null, '', '/');
  });

  test('the switch shows the board with a column per open stage and the cases as cards', async () => {
    const onOpenCase = await showList({ cases: sample });
    expect(viewButton('清單')).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(viewButton('看板'));
    expect(viewButton('看板')).toHaveAttribute('aria-pressed', 'true');
    expect(viewButton('清單')).toHaveAttribute('aria-pressed', 'false');
    expect(screen.queryByRole('table')).not.toBeInTheDocument();

    expect(columnLabels()).toEqual([
      '新案件',
      '待安排丈量',
      '已安排丈量',
      '已完成丈量',
      '待工廠下單',
      '已下單工廠',
      '工廠製作中',
      '已安排安裝',
      '已完成安裝',
    ]);
    const pending = column('待安排丈量');
    expect(within(pending).getByRole('button')).toHaveTextContent(
      `王小姐客廳窗簾${number(1)}週三前回覆布樣，並確認軌道顏色`,
    );
    expect(within(pending).getByText('週三前回覆布樣，並確認軌道顏色')).toHaveClass(
      'case-board__next',
    );
    const making = column('工廠製作中');
    expect(within(making).getByRole('button')).toHaveTextContent(
      `（未知客戶）書房百葉${number(3)}`,
    );
    expect(making.querySelector('.case-board__next')).toBeNull();
    expect(within(column('新案件')).queryByRole('button')).not.toBeInTheDocument();
    expect(within(column('新案件')).getByText('0')).toBeInTheDocument();

    fireEvent.click(within(making).getByText('書房百葉'));
    expect(onOpenCase).toHaveBeenCalledWith(number(3));
  });

  test('the closed filter adds the closed and cancelled columns at the end', async () => {
    await showList({ cases: sample });
    fireEvent.click(viewButton('看板'));
    showClosed();
    await waitFor(() => expect(columnLabels().slice(-2)).toEqual(['已結案', '已取消']));
    expect(within(column('已結案')).getByText('主臥捲簾')).toBeInTheDocument();
    expect(within(column('已結案')).getByText('1')).toBeInTheDocument();
  });

  test('?view=board starts on the board', async () => {
    window.history.replaceState(null, '', '/?view=board');
    await showList({ cases: sample });
    expect(viewButton('看板')).toHaveAttribute('aria-pressed', 'true');
    expect(within(column('工廠製作中')).getByText('書房百葉')).toBeInTheDocument();
  });

  test('a case in a hidden stage is listed and found, but sits in no column', async () => {
    await showList({
      cases: sample,
      prepare: changeSettings({ hiddenStatuses: ['in-production'] }),
    });
    search('書房');
    await waitFor(() => expect(listedNumbers()).toEqual([number(3)]));

    fireEvent.click(viewButton('看板'));
    expect(columnLabels()).not.toContain('工廠製作中');
    expect(screen.queryByText('書房百葉')).not.toBeInTheDocument();
    // The search did find a case, so the board stands with its empty columns.
    expect(screen.queryByText('沒有符合的案件。')).not.toBeInTheDocument();
    expect(within(column('新案件')).getByText('0')).toBeInTheDocument();
  });
});

describe('a long list', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    EndInSight.live.clear();
  });

  const shown = (n: number) => screen.queryByText(number(n));

  test('is built a page at a time as the end comes into sight, from the top again after a search', async () => {
    vi.stubGlobal('IntersectionObserver', EndInSight);
    const page = rowsAtOnce();
    const total = page * 2 + 10;
    await showList({ cases: Array.from({ length: total }, () => ({})) });
    expect(shown(page)).toBeInTheDocument();
    expect(shown(page + 1)).not.toBeInTheDocument();

    act(() => EndInSight.scrollToEnd());
    expect(shown(page * 2)).toBeInTheDocument();
    expect(shown(page * 2 + 1)).not.toBeInTheDocument();
    act(() => EndInSight.scrollToEnd());
    expect(shown(total)).toBeInTheDocument();

    search('vsc');
    await waitFor(() => expect(shown(page + 1)).not.toBeInTheDocument());
    expect(shown(page)).toBeInTheDocument();
  });
});

describe('cases that cannot be read', () => {
  const broken = (storage: WatchedStorage) =>
    storage.writeText('cases/VSC-20260910-0009_林/case.json', '{"id": "VSC');

  test('are named above the list, which still shows the rest', async () => {
    await showList({ cases: [{}], prepare: broken });
    const row = within(await screen.findByRole('list', { name: '無法讀取的案件' })).getByRole(
      'listitem',
    );
    expect(row).toHaveTextContent('無法讀取');
    expect(row).toHaveTextContent('cases/VSC-20260910-0009_林/case.json');
    expect(row).toHaveTextContent('不是合法的 JSON，可能是同步到一半或被手動改壞');
    expect(screen.getByRole('table')).toBeInTheDocument();
  });

  const showFolderOf = async (folder: string) => {
    const invoke = vi.fn(async () => null);
    window.__HOST_INTERNALS__ = { invoke };
    await showList({
      prepare: (storage) => storage.writeText(`cases/${folder}/case.json`, '{"id": "VSC'),
    });
    fireEvent.click(await screen.findByRole('button', { name: `顯示 ${folder} 的檔案` }));
    return invoke;
  };

  test('show their folder with the system', async () => {
    const invoke = await showFolderOf('VSC-20260910-0009_林');
    await waitFor(() =>
      expect(invoke).toHaveBeenCalledExactlyOnceWith('plugin:opener|open_path', {
        path: `${testRoot}/cases/VSC-20260910-0009_林`,
      }),
    );
  });

  // The folder's name comes from the shared folder's listing, so anyone sharing it chose it.
  test.each(['..\\..\\bin', 'VSC-1\\..'])(
    'show no folder named %j, which is not one plain name',
    async (folder) => {
      const invoke = await showFolderOf(folder);
      const notices = screen.getByRole('list', { name: 'notices' });
      expect(
        await within(notices).findByText(`案件資料夾的名稱不正確，無法開啟：${folder}`),
      ).toBeInTheDocument();
      expect(invoke).not.toHaveBeenCalled();
    },
  );

  test('alone, they are not told as "no cases yet", and no empty table shows', async () => {
    await showList({ prepare: broken });
    await screen.findByRole('list', { name: '無法讀取的案件' });
    expect(screen.queryByText(/還沒有案件/)).not.toBeInTheDocument();
    expect(screen.queryByRole('table')).not.toBeInTheDocument();
  });
});
