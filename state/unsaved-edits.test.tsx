import { render } from '@testing-library/react';
import { describe, expect, test } from 'vitest';
import { hasUnsavedEdits, onUnsavedEditsChange, useUnsavedEdits } from './unsaved-edits';

function Holder({ unsaved }: { unsaved: boolean }) {
  useUnsavedEdits(unsaved);
  return null;
}

describe('unsaved edits', () => {
  test('count while any holder is shown with edits, and say so only when the answer changes', () => {
    const heard: boolean[] = [];
    const stop = onUnsavedEditsChange((unsaved) => heard.push(unsaved));
    const first = render(<Holder unsaved={false} />);
    const second = render(<Holder unsaved />);
    expect(hasUnsavedEdits()).toBe(true);
    first.rerender(<Holder unsaved />);
    second.rerender(<Holder unsaved={false} />);
    expect(hasUnsavedEdits()).toBe(true);
    first.unmount();
    expect(hasUnsavedEdits()).toBe(false);
    second.unmount();
    stop();
    expect(heard).toEqual([true, false]);
  });
});
