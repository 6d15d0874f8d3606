import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { APP_VERSION } from '../version';
import { HelpPage } from './HelpPage';
import { supportContacts } from './support-contacts';

function fakeBridge(impl: () => Promise<unknown> = async () => null) {
  const invoke = vi.fn(impl);
  window.__HOST_INTERNALS__ = { invoke };
  return invoke;
}

function supportSection() {
  return screen.getByRole('region', { name: '聯絡與支援' });
}

const lineLink = () =>
  within(supportSection()).getByRole('link', { name: supportContacts.lineName });
const mailLink = () => within(supportSection()).getByRole('link', { name: supportContacts.email });
const lineButton = () => within(supportSection()).getByRole('button', { name: '用 LINE 聯絡' });

describe('HelpPage', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('shows the five sections in order, each under its own heading', () => {
    render(<HelpPage root="/data" />);

    const sections = screen.getAllByRole('region');
    expect(sections.map((s) => within(s).getByRole('heading', { level: 2 }).textContent)).toEqual([
      '快速上手',
      '備份與多台電腦',
      '隱私',
      '手機與雲端版',
      '聯絡與支援',
    ]);
  });

  it('lists the six first steps in order, each title with its text', () => {
    render(<HelpPage root="/data" />);

    const steps = within(screen.getByRole('region', { name: '快速上手' })).getAllByRole('listitem');
    expect(steps.map((li) => li.querySelector('strong')?.textContent)).toEqual([
      '建立客戶與案件',
      '登錄項目',
      '建立下單資料庫',
      '報價與簽名',
      '追蹤進度',
      '照片與附件',
    ]);
    expect(steps[0]).toHaveTextContent(
      '「案件」→「＋ 新增案件」。客戶可以在同一個視窗裡新建；案號會自動編號。',
    );
  });

  it.each([
    ['a folder path', '/home/王小姐/NAS/案匣資料', '/home/王小姐/NAS/案匣資料'],
    ['no folder yet', null, '—'],
  ])('names the data folder with %s', (_, root, shown) => {
    render(<HelpPage root={root} />);

    const backup = screen.getByRole('region', { name: '備份與多台電腦' });
    expect(within(backup).getByText(/^所有資料都在這個資料夾：/)).toHaveTextContent(
      `所有資料都在這個資料夾：${shown}`,
    );
  });

  it('shows the path as selectable code', () => {
    render(<HelpPage root="/srv/案匣" />);

    const path = screen.getByText('/srv/案匣');
    expect(path.tagName).toBe('CODE');
    expect(path).toHaveClass('ui-selectable');
  });

  it('keeps the bold lead-ins of the privacy notes in their sentence', () => {
    render(<HelpPage root={null} />);

    const privacy = screen.getByRole('region', { name: '隱私' });
    const online = within(privacy).getByText(/^只有兩個情況會連網/);
    expect(online).toHaveTextContent(
      '只有兩個情況會連網：檢查更新（只傳版本號），以及你在設定頁啟用線上簽署後產生 LINE 連結（上傳那一份報價的內容，連結 14 天有效，簽署資料保留 90 天後刪除）。',
    );
    expect([...online.querySelectorAll('strong')].map((b) => b.textContent)).toEqual([
      '檢查更新',
      '啟用線上簽署',
    ]);
  });

  it('shows the support contacts and the program version', () => {
    render(<HelpPage root={null} />);

    const support = supportSection();
    expect(lineLink()).toHaveAttribute('href', supportContacts.lineUrl);
    expect(lineLink().parentElement).toHaveTextContent(
      `LINE：${supportContacts.lineName}（安裝協助、功能建議、問題回報）`,
    );
    expect(mailLink()).toHaveAttribute('href', `mailto:${supportContacts.email}`);
    expect(within(support).getByText(`案匣 v${APP_VERSION}`)).toBeInTheDocument();
  });

  describe('opening the contacts through the host', () => {
    it.each([
      ['the LINE link', lineLink, () => supportContacts.lineUrl],
      ['the LINE button', lineButton, () => supportContacts.lineUrl],
      ['the e-mail link', mailLink, () => `mailto:${supportContacts.email}`],
    ])('%s asks the host to open its address once', async (_, target, url) => {
      const invoke = fakeBridge();
      const open = vi.spyOn(window, 'open').mockReturnValue(null);
      render(<HelpPage root={null} />);

      fireEvent.click(target());

      await waitFor(() => expect(invoke).toHaveBeenCalled());
      expect(invoke.mock.calls).toEqual([['plugin:opener|open_url', { url: url() }]]);
      expect(open).not.toHaveBeenCalled();
    });

    it('takes the link clicks so the host bridge does not open them a second time', () => {
      fakeBridge();
      render(<HelpPage root={null} />);

      for (const link of [lineLink(), mailLink()]) {
        const click = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
        fireEvent(link, click);
        expect(click.defaultPrevented).toBe(true);
      }
    });

    it.each([
      ['the LINE link', lineLink],
      ['the LINE button', lineButton],
      ['the e-mail link', mailLink],
    ])('reports a refusal from the host for %s', async (_, target) => {
      fakeBridge(async () => {
        throw 'no application for this address';
      });
      const onError = vi.fn();
      render(<HelpPage root={null} onError={onError} />);

      fireEvent.click(target());

      await waitFor(() => expect(onError).toHaveBeenCalled());
      expect(onError.mock.calls).toEqual([['無法開啟連結']]);
    });
  });

  it('opens the LINE address in a new tab in a plain browser', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    render(<HelpPage root={null} />);

    fireEvent.click(lineButton());

    await waitFor(() => expect(open).toHaveBeenCalled());
    expect(open.mock.calls).toEqual([[supportContacts.lineUrl, '_blank', 'noopener,noreferrer']]);
  });
});
