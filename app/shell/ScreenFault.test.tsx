import { fireEvent, render, screen } from '@testing-library/react';
import { expect, test, vi } from 'vitest';
import { ScreenFault } from './ScreenFault';

let broken = true;
function Schedule() {
  if (broken) throw new Error("Cannot read properties of undefined (reading 'trim')");
  return <p>行程</p>;
}

test('"再試一次" draws the screen again, and it stays once it draws', () => {
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
  render(
    <ScreenFault>
      <Schedule />
    </ScreenFault>,
  );
  expect(screen.getByRole('alert')).toHaveTextContent("(reading 'trim')");
  expect(screen.queryByText('行程')).not.toBeInTheDocument();

  fireEvent.click(screen.getByRole('button', { name: '再試一次' }));
  expect(screen.getByRole('heading', { name: '這個畫面無法顯示' })).toBeInTheDocument();

  broken = false;
  fireEvent.click(screen.getByRole('button', { name: '再試一次' }));
  expect(screen.getByText('行程')).toBeInTheDocument();
  expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  logged.mockRestore();
});
