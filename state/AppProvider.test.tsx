import { render } from '@testing-library/react';
import { expect, test, vi } from 'vitest';
import { useStore } from './AppProvider';

function Reader() {
  useStore();
  return null;
}

test('useStore outside the provider says where it belongs', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => render(<Reader />)).toThrow('useStore must be used inside AppProvider');
  vi.restoreAllMocks();
});
