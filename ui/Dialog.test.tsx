import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { Button } from './Button';
import { Dialog } from './Dialog';

function openDialog(props: { wide?: boolean; withFooter?: boolean } = {}) {
  const onClose = vi.fn();
  render(
    <div data-testid="page">
      <Dialog
        title="新增客戶"
        onClose={onClose}
        wide={props.wide}
        footer={props.withFooter ? <Button variant="primary">儲存</Button> : undefined}
      >
        <p>內容</p>
      </Dialog>
    </div>,
  );
  return { onClose, dialog: screen.getByRole('dialog', { name: '新增客戶' }) };
}

describe('Dialog', () => {
  it('is a modal dialog named by its title, rendered outside the page tree', () => {
    const { dialog } = openDialog({ withFooter: true });
    expect(dialog).toHaveAttribute('aria-modal', 'true');
    expect(screen.getByTestId('page')).not.toContainElement(dialog);
    expect(dialog).toContainElement(screen.getByRole('button', { name: '儲存' }));
  });

  it('closes on a press on the backdrop but not inside the box', () => {
    const { onClose, dialog } = openDialog();
    fireEvent.pointerDown(screen.getByText('內容'));
    fireEvent.pointerDown(dialog);
    expect(onClose).not.toHaveBeenCalled();
    const backdrop = dialog.parentElement;
    if (!backdrop) throw new Error('no backdrop');
    fireEvent.pointerDown(backdrop);
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('closes with the ✕ button named 關閉', () => {
    const { onClose } = openDialog();
    const close = screen.getByRole('button', { name: '關閉' });
    expect(close).toHaveTextContent('✕');
    fireEvent.click(close);
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('stays open on Escape', () => {
    const { onClose, dialog } = openDialog();
    fireEvent.keyDown(dialog, { key: 'Escape' });
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
    expect(dialog).toBeInTheDocument();
  });

  it('takes focus when opened so keys act inside it', () => {
    const { dialog } = openDialog();
    expect(dialog).toHaveFocus();
  });

  it('comes in a wide form', () => {
    const { dialog } = openDialog({ wide: true });
    expect(dialog).toHaveClass('ui-dialog--wide');
  });
});
