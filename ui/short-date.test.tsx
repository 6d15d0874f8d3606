import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { ShortDate } from './ShortDate';
import { shortDate } from './short-date';

const pad = (n: number) => String(n).padStart(2, '0');
const localDate = (d: Date) => `${d.getFullYear()}/${pad(d.getMonth() + 1)}/${pad(d.getDate())}`;

describe('shortDate', () => {
  it.each([
    // Noon UTC falls on the same day in every zone from UTC-11 to UTC+11.
    { value: '2026-09-10T12:00:00.000Z', shown: '2026/09/10' },
    { value: '2026-01-05T12:00:00Z', shown: '2026/01/05' },
    { value: '', shown: '—' },
    { value: '   ', shown: '—' },
    { value: null, shown: '—' },
    { value: undefined, shown: '—' },
    { value: '下週三', shown: '下週三' },
    { value: '12', shown: '12' },
    { value: '2026-13-01', shown: '2026-13-01' },
  ])('$value → $shown', ({ value, shown }) => {
    expect(shortDate(value)).toBe(shown);
  });

  it.each([
    { value: '2026-09-10', utc: Date.UTC(2026, 8, 10) },
    { value: '2026-12-31T23:30:00Z', utc: Date.UTC(2026, 11, 31, 23, 30) },
  ])('shows $value as the local day of its UTC moment', ({ value, utc }) => {
    expect(shortDate(value)).toBe(localDate(new Date(utc)));
  });
});

describe('ShortDate', () => {
  it('marks a date with its machine-readable value', () => {
    render(<ShortDate value="2026-09-10T12:00:00Z" />);
    expect(screen.getByText('2026/09/10')).toHaveAttribute('datetime', '2026-09-10T12:00:00Z');
  });

  it.each([null, '待確認'])('gives %s no datetime', (value) => {
    const { container } = render(<ShortDate value={value} />);
    const time = container.querySelector('time');
    expect(time).toHaveTextContent(shortDate(value));
    expect(time).not.toHaveAttribute('datetime');
  });
});
