import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, test, vi } from 'vitest';
import { setUpFolder, testWorld } from '../../state/testing';
import { App } from '../App';

const nas = '/mnt/nas/案件';
const message = `找不到資料夾，請確認磁碟或網路磁碟機已連線：${nas}`;

async function startAway(pickFolder = vi.fn(async (): Promise<string | null> => null)) {
  const world = testWorld({ pickFolder });
  const storage = await setUpFolder(world, nas, { cases: [{}] });
  storage.reachable = false;
  world.remembered.root = nas;
  render(<App environment={() => world.env} />);
  const alert = await screen.findByRole('alert');
  return { world, storage, alert, pickFolder };
}

describe('the missing-folder screen', () => {
  test('names the folder instead of offering to set it up, and writes nothing', async () => {
    const { storage, alert } = await startAway();
    expect(alert).toHaveTextContent(message);
    expect(screen.getByRole('button', { name: '重試' })).toBeEnabled();
    expect(screen.getByRole('button', { name: '換一個資料夾' })).toBeEnabled();
    expect(screen.queryByText('公司名稱')).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '選擇資料夾…' })).not.toBeInTheDocument();
    expect(storage.changes).toEqual([]);
  });

  test('重試 says it is still missing, and opens the folder once it is back', async () => {
    const { storage } = await startAway();
    fireEvent.click(screen.getByRole('button', { name: '重試' }));
    const notice = await screen.findByText(message, { selector: '.notice' });
    expect(notice).toHaveClass('notice--error');
    await vi.waitFor(() => expect(screen.getByRole('button', { name: '重試' })).toBeEnabled());

    storage.reachable = true;
    fireEvent.click(screen.getByRole('button', { name: '重試' }));
    expect(await screen.findByRole('navigation', { name: '主選單' })).toBeInTheDocument();
    expect(screen.getByText('案件 (1)')).toBeInTheDocument();
    expect(storage.changes).toEqual([]);
  });

  test('換一個資料夾 asks for another folder; a new one goes on to the wizard', async () => {
    const { pickFolder, world } = await startAway();
    fireEvent.click(screen.getByRole('button', { name: '換一個資料夾' }));
    await vi.waitFor(() => expect(pickFolder).toHaveBeenCalledTimes(1));
    // Cancelled: still here, still remembered.
    await vi.waitFor(() =>
      expect(screen.getByRole('button', { name: '換一個資料夾' })).toBeEnabled(),
    );
    expect(world.remembered.root).toBe(nas);

    pickFolder.mockResolvedValueOnce('/home/me/新資料夾');
    fireEvent.click(screen.getByRole('button', { name: '換一個資料夾' }));
    expect(await screen.findByText('/home/me/新資料夾')).toBeInTheDocument();
    expect(screen.getByRole('textbox', { name: /公司名稱/ })).toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });
});
