import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { Button } from './Button';

describe('Button', () => {
  it('does not submit the form it sits in unless asked to', () => {
    const onSubmit = vi.fn((event: { preventDefault: () => void }) => event.preventDefault());
    render(
      <form onSubmit={onSubmit}>
        <Button>加一列</Button>
        <Button type="submit">送出</Button>
      </form>,
    );
    fireEvent.click(screen.getByRole('button', { name: '加一列' }));
    expect(onSubmit).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: '送出' }));
    expect(onSubmit).toHaveBeenCalledOnce();
  });

  it('passes native props through and ignores clicks while disabled', () => {
    const onClick = vi.fn();
    const ref = { current: null as HTMLButtonElement | null };
    render(
      <Button ref={ref} disabled onClick={onClick} title="刪除此案">
        刪除
      </Button>,
    );
    const button = screen.getByRole('button', { name: '刪除' });
    expect(ref.current).toBe(button);
    expect(button).toHaveAttribute('title', '刪除此案');
    expect(button).toBeDisabled();
    fireEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
  });
});
