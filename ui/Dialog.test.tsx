import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { hasUnsavedEdits } from '../state/unsaved-edits';
import { Button } from './Button';
import { Dialog, DialogCancelButton, discardQuestion, useDialogClose } from './Dialog';
import { TextInput } from './inputs';

function openDialog(props: { wide?: boolean; withFooter?: boolean; changed?: boolean } = {}) {
  const onClose = vi.fn();
  const view = render(
    <div data-testid="page">
      <Dialog
        title="新增客戶"
        onClose={onClose}
        wide={props.wide}
        changed={props.changed}
        footer={props.withFooter ? <Button variant="primary">儲存</Button> : undefined}
      >
        <p>內容</p>
      </Dialog>
    </div>,
  );
  return { onClose, view, dialog: screen.getByRole('dialog', { name: '新增客戶' }) };
}

// A dialog whose one field counts as changed once it differs from what it opened with.
function Form({ onClose, onSave }: { onClose: () => void; onSave?: (name: string) => void }) {
  const [name, setName] = useState('');
  return (
    <Dialog
      title="新增客戶"
      onClose={onClose}
      changed={name !== ''}
      footer={
        <>
          <DialogCancelButton />
          <Button variant="primary" onClick={() => onSave?.(name)}>
            儲存
          </Button>
        </>
      }
    >
      <TextInput aria-label="姓名" value={name} onChange={(event) => setName(event.target.value)} />
    </Dialog>
  );
}

// A footer control of its own, closing the way 取消 does.
function Custom() {
  const close = useDialogClose();
  return <Button onClick={close}>不用了</Button>;
}

// A dialog that opens another from inside it.
function Outer({ onClose }: { onClose: () => void }) {
  const [inner, setInner] = useState(false);
  return (
    <Dialog title="外層" onClose={onClose}>
      <Button onClick={() => setInner(true)}>開內層</Button>
      {inner && (
        <Dialog title="內層" onClose={() => setInner(false)}>
          <p>內層內容</p>
        </Dialog>
      )}
    </Dialog>
  );
}

function openForm() {
  const onClose = vi.fn();
  const onSave = vi.fn();
  render(<Form onClose={onClose} onSave={onSave} />);
  const dialog = screen.getByRole('dialog', { name: '新增客戶' });
  fireEvent.change(within(dialog).getByLabelText('姓名'), { target: { value: '王小姐' } });
  return { onClose, onSave, dialog };
}

const backdropOf = (box: HTMLElement) => {
  const backdrop = box.parentElement;
  if (!backdrop) throw new Error('no backdrop');
  return backdrop;
};
const question = () => screen.getByRole('alertdialog', { name: discardQuestion });
const queryQuestion = () => screen.queryByRole('alertdialog');
const pressEscape = () => fireEvent.keyDown(window, { key: 'Escape' });

const closers: [string, (dialog: HTMLElement) => void][] = [
  ['a press beside it', (dialog) => fireEvent.pointerDown(backdropOf(dialog))],
  ['Escape', () => pressEscape()],
  ['✕', (dialog) => fireEvent.click(within(dialog).getByRole('button', { name: '關閉' }))],
  ['取消', (dialog) => fireEvent.click(within(dialog).getByRole('button', { name: '取消' }))],
];

afterEach(() => {
  vi.restoreAllMocks();
});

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
    fireEvent.pointerDown(backdropOf(dialog));
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('closes with the ✕ button named 關閉', () => {
    const { onClose } = openDialog();
    const close = screen.getByRole('button', { name: '關閉' });
    expect(close).toHaveTextContent('✕');
    fireEvent.click(close);
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('closes on Escape when it holds nothing changed, wherever the key was pressed', () => {
    const { onClose, dialog } = openDialog();
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledOnce();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('ignores other keys, and an Escape that ends a composition of Chinese input', () => {
    const { onClose, dialog } = openDialog();
    fireEvent.keyDown(dialog, { key: 'Enter' });
    fireEvent.keyDown(dialog, { key: 'Escape', isComposing: true });
    expect(onClose).not.toHaveBeenCalled();
  });

  it('takes focus when opened so keys act inside it', () => {
    const { dialog } = openDialog();
    expect(dialog).toHaveFocus();
  });

  it('comes in a wide form', () => {
    const { dialog } = openDialog({ wide: true });
    expect(dialog).toHaveClass('ui-dialog--wide');
  });

  it.each(closers.slice(0, 3))('unchanged: %s closes without asking', (_, close) => {
    const { onClose, dialog } = openDialog({ changed: false });
    close(dialog);
    expect(queryQuestion()).toBeNull();
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('unchanged: the footer cancel button closes without asking', () => {
    const onClose = vi.fn();
    render(<Form onClose={onClose} />);
    fireEvent.click(screen.getByRole('button', { name: '取消' }));
    expect(queryQuestion()).toBeNull();
    expect(onClose).toHaveBeenCalledOnce();
  });

  it.each(closers)('changed: %s asks, and 繼續編輯 keeps what was typed', (_, close) => {
    const { onClose, dialog } = openForm();
    close(dialog);
    const asked = question();
    expect(onClose).not.toHaveBeenCalled();
    expect(asked).toHaveAttribute('aria-modal', 'true');
    const keep = within(asked).getByRole('button', { name: '繼續編輯' });
    expect(keep).toHaveFocus();
    expect(within(asked).getByRole('button', { name: '放棄' })).toHaveClass('ui-button--danger');

    fireEvent.click(keep);
    expect(queryQuestion()).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    expect(within(dialog).getByLabelText('姓名')).toHaveValue('王小姐');
  });

  it.each(closers)('changed: %s asks, and 放棄 closes', (_, close) => {
    const { onClose, dialog } = openForm();
    close(dialog);
    fireEvent.click(within(question()).getByRole('button', { name: '放棄' }));
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('Escape or a press beside the question answers 繼續編輯', () => {
    const { onClose, dialog } = openForm();
    const field = within(dialog).getByLabelText('姓名');
    field.focus();

    pressEscape();
    expect(question()).toBeInTheDocument();
    pressEscape();
    expect(queryQuestion()).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    // Focus goes back where the user was typing.
    expect(field).toHaveFocus();

    fireEvent.pointerDown(backdropOf(dialog));
    fireEvent.pointerDown(backdropOf(question()));
    expect(queryQuestion()).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    expect(field).toHaveValue('王小姐');
  });

  it('a press inside the question is no answer', () => {
    const { onClose, dialog } = openForm();
    fireEvent.pointerDown(backdropOf(dialog));
    fireEvent.pointerDown(question());
    fireEvent.pointerDown(within(question()).getByText(/還沒儲存的內容/));
    expect(question()).toBeInTheDocument();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('saving closes without asking', () => {
    const { onSave, onClose } = openForm();
    fireEvent.click(screen.getByRole('button', { name: '儲存' }));
    expect(onSave).toHaveBeenCalledWith('王小姐');
    expect(queryQuestion()).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('a dialog that is no longer changed closes directly again', () => {
    const { onClose, dialog } = openForm();
    fireEvent.change(within(dialog).getByLabelText('姓名'), { target: { value: '' } });
    pressEscape();
    expect(queryQuestion()).toBeNull();
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('counts as unsaved edits for the window only while changed and shown', () => {
    expect(hasUnsavedEdits()).toBe(false);
    const onClose = vi.fn();
    const { unmount } = render(<Form onClose={onClose} />);
    expect(hasUnsavedEdits()).toBe(false);
    fireEvent.change(screen.getByLabelText('姓名'), { target: { value: '王' } });
    expect(hasUnsavedEdits()).toBe(true);
    unmount();
    expect(hasUnsavedEdits()).toBe(false);
  });

  it('useDialogClose hands a footer control the same guarded close', () => {
    const onClose = vi.fn();
    render(
      <Dialog title="提醒" onClose={onClose} changed footer={<Custom />}>
        <p>內容</p>
      </Dialog>,
    );
    fireEvent.click(screen.getByRole('button', { name: '不用了' }));
    expect(question()).toBeInTheDocument();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('a cancel button keeps its own label and disabled state', () => {
    const onClose = vi.fn();
    render(
      <Dialog
        title="匯入"
        onClose={onClose}
        footer={<DialogCancelButton disabled>不匯入</DialogCancelButton>}
      >
        <p>內容</p>
      </Dialog>,
    );
    const cancel = screen.getByRole('button', { name: '不匯入' });
    expect(cancel).toBeDisabled();
    fireEvent.click(cancel);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('nested: only the topmost dialog answers Escape', () => {
    const outerClose = vi.fn();
    render(<Outer onClose={outerClose} />);
    fireEvent.click(screen.getByRole('button', { name: '開內層' }));
    expect(screen.getByRole('dialog', { name: '內層' })).toBeInTheDocument();

    act(() => pressEscape());
    expect(screen.queryByRole('dialog', { name: '內層' })).toBeNull();
    expect(screen.getByRole('dialog', { name: '外層' })).toBeInTheDocument();
    expect(outerClose).not.toHaveBeenCalled();

    act(() => pressEscape());
    expect(outerClose).toHaveBeenCalledOnce();
  });

  it('nested: Escape on a changed inner dialog asks there and leaves the outer one be', () => {
    const outerClose = vi.fn();
    const innerClose = vi.fn();
    render(
      <Dialog title="外層" onClose={outerClose}>
        <Form onClose={innerClose} />
      </Dialog>,
    );
    fireEvent.change(screen.getByLabelText('姓名'), { target: { value: '王' } });
    pressEscape();
    expect(question()).toBeInTheDocument();
    pressEscape();
    expect(queryQuestion()).toBeNull();
    expect(innerClose).not.toHaveBeenCalled();
    expect(outerClose).not.toHaveBeenCalled();
  });
});
