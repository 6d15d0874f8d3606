import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { App } from './App';
import { APP_VERSION } from './version';

describe('App first screen', () => {
  it.each([
    { withBridge: true, shown: '桌面版', notShown: '瀏覽器試用模式' },
    { withBridge: false, shown: '瀏覽器試用模式', notShown: '桌面版' },
  ])('bridge present: $withBridge → shows $shown', ({ withBridge, shown, notShown }) => {
    if (withBridge) window.__HOST_INTERNALS__ = { invoke: async () => null };
    render(<App />);
    expect(screen.getByRole('heading', { level: 1, name: '案匣' })).toBeInTheDocument();
    expect(screen.getByTestId('run-mode')).toHaveTextContent(shown);
    expect(screen.queryByText(notShown)).not.toBeInTheDocument();
  });

  it('shows the version number', () => {
    render(<App />);
    expect(screen.getByText(`v${APP_VERSION}`)).toBeInTheDocument();
  });
});
