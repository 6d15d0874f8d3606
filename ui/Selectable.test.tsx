import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { Selectable } from './Selectable';

describe('Selectable', () => {
  it.each([
    { as: undefined, tag: 'SPAN' },
    { as: 'code', tag: 'CODE' },
    { as: 'div', tag: 'DIV' },
  ] as const)('renders as $tag and is marked selectable', ({ as, tag }) => {
    render(
      <Selectable as={as} className="path">
        /Users/me/案匣資料
      </Selectable>,
    );
    const element = screen.getByText('/Users/me/案匣資料');
    expect(element.tagName).toBe(tag);
    expect(element).toHaveClass('ui-selectable', 'path');
    expect(element).not.toHaveClass('ui-selectable--break');
  });

  it('lets long paths break anywhere when asked', () => {
    render(<Selectable breakAnywhere>C:\\案匣\\VSC-20260910-0001</Selectable>);
    expect(screen.getByText(/VSC-20260910-0001/)).toHaveClass('ui-selectable--break');
  });
});
