import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { Field } from './Field';
import { Select, TextArea, TextInput } from './inputs';

describe('Field', () => {
  it.each([
    { kind: 'text input', control: <TextInput />, tag: 'INPUT' },
    { kind: 'multi-line text', control: <TextArea />, tag: 'TEXTAREA' },
    {
      kind: 'selection list',
      control: (
        <Select>
          <option>窗簾</option>
        </Select>
      ),
      tag: 'SELECT',
    },
  ])('names its $kind with the label', ({ control, tag }) => {
    render(<Field label="客戶名稱">{control}</Field>);
    const element = screen.getByLabelText('客戶名稱');
    expect(element.tagName).toBe(tag);
    expect(element).toHaveClass('ui-input');
  });

  it('describes the control with the hint without putting it in the name', () => {
    render(
      <Field label="電話" hint="可填多支，以逗號分隔">
        <TextInput aria-describedby="other" />
      </Field>,
    );
    const input = screen.getByRole('textbox', { name: '電話' });
    expect(input).toHaveAccessibleDescription(/可填多支，以逗號分隔/);
    expect(input.getAttribute('aria-describedby')?.split(' ')).toContain('other');
  });

  it('shows no hint and adds no description without one', () => {
    render(
      <Field label="地址">
        <TextInput />
      </Field>,
    );
    expect(screen.getByRole('textbox', { name: '地址' })).not.toHaveAttribute('aria-describedby');
  });

  it('marks a refused control invalid and describes it with the reason, beside the hint', () => {
    const { rerender } = render(
      <Field label="寬" hint="公分" error="尺寸必須大於零">
        <TextInput aria-describedby="other" />
      </Field>,
    );
    const input = screen.getByRole('textbox', { name: '寬' });
    expect(input).toHaveAttribute('aria-invalid', 'true');
    expect(input).toHaveAccessibleDescription(/公分/);
    expect(input).toHaveAccessibleDescription(/尺寸必須大於零/);
    expect(input.getAttribute('aria-describedby')?.split(' ')).toContain('other');
    expect(screen.getByText('尺寸必須大於零')).toHaveClass('ui-field__error');

    rerender(
      <Field label="寬" hint="公分" error={null}>
        <TextInput aria-describedby="other" />
      </Field>,
    );
    expect(input).not.toHaveAttribute('aria-invalid');
    expect(input).not.toHaveAccessibleDescription(/尺寸必須大於零/);
    expect(screen.queryByText('尺寸必須大於零')).toBeNull();
  });

  it('as a group, names the cluster and keeps its controls out of a label', () => {
    render(
      <Field group label="Logo" hint="會存成 logo.png">
        <button type="button">選擇</button>
        <button type="button">移除</button>
      </Field>,
    );
    const group = screen.getByRole('group', { name: 'Logo' });
    expect(group).toHaveAccessibleDescription('會存成 logo.png');
    expect(group.querySelector('label')).toBeNull();
  });
});

describe('TextInput', () => {
  it('is a text box unless told otherwise and forwards its ref', () => {
    const ref = { current: null as HTMLInputElement | null };
    render(<TextInput ref={ref} aria-label="寬" type="number" />);
    expect(ref.current).toBe(screen.getByRole('spinbutton', { name: '寬' }));
    render(<TextInput aria-label="備註" />);
    expect(screen.getByRole('textbox', { name: '備註' })).toHaveAttribute('type', 'text');
  });
});
