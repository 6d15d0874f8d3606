import { afterEach, describe, expect, test, vi } from 'vitest';
import { caseQuotes, newId, nowStamp, randomUuid } from './records';

const uuidForm = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('identifiers', () => {
  test('are random UUIDs where the platform makes them', () => {
    const ids = new Set(Array.from({ length: 50 }, newId));
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(uuidForm);
  });

  test('fall back to time and random text without a UUID generator', () => {
    vi.stubGlobal('crypto', {});
    vi.spyOn(Date, 'now').mockReturnValue(1_789_000_000_000);
    const id = newId();
    expect(id).toMatch(/^id-[0-9a-z]+-[0-9a-z]{8}$/);
    expect(id.split('-')[1]).toBe((1_789_000_000_000).toString(36));
  });

  test.each([
    {
      label: 'with only getRandomValues',
      crypto: { getRandomValues: globalThis.crypto.getRandomValues.bind(globalThis.crypto) },
    },
    { label: 'with no crypto at all', crypto: undefined },
  ])('entries that must be UUIDs stay UUIDs $label', ({ crypto }) => {
    vi.stubGlobal('crypto', crypto);
    const ids = new Set(Array.from({ length: 50 }, randomUuid));
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(uuidForm);
  });
});

test('stamps are UTC with milliseconds and a final Z', () => {
  vi.useFakeTimers({ now: Date.UTC(2026, 8, 1, 2, 3, 4, 5) });
  expect(nowStamp()).toBe('2026-09-01T02:03:04.005Z');
});

test('a case without a quotes field has no quotes', () => {
  expect(caseQuotes({})).toEqual([]);
});
