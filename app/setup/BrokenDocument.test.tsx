import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, test, vi } from 'vitest';
import { setUpFolder, testWorld } from '../../state/testing';
import { App } from '../App';

const nas = '/mnt/nas/案件';

describe('the broken-document screen', () => {
  test('names the file, writes nothing, shows the folder, and opens it once mended', async () => {
    const world = testWorld();
    const storage = await setUpFolder(world, nas, { cases: [{}] });
    const good = (await storage.readText('customers.json')) ?? '';
    await storage.writeText('customers.json', '{"customers": [');
    storage.changes.length = 0;
    world.remembered.root = nas;
    const invoke = vi.fn(async () => null);
    window.__HOST_INTERNALS__ = { invoke };
    render(<App environment={() => world.env} />);

    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('無法讀取資料夾中的 customers.json，資料夾暫時無法開啟。');
    expect(alert).toHaveTextContent('customers.json 不是合法的 JSON，可能是同步到一半或被手動改壞');
    expect(screen.queryByRole('button', { name: '選擇資料夾…' })).not.toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: '開啟資料夾位置' }));
    await vi.waitFor(() =>
      expect(invoke).toHaveBeenCalledWith('plugin:opener|open_path', { path: nas }),
    );

    await storage.writeText('customers.json', good);
    fireEvent.click(screen.getByRole('button', { name: '重試' }));
    expect(await screen.findByRole('navigation', { name: '主選單' })).toBeInTheDocument();
    expect(storage.changes).toEqual(['write customers.json']);
  });
});
