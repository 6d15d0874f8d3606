import { describe, expect, test } from 'vitest';
import { AppStore } from './app-store';
import { setUpFolder, testWorld } from './testing';
import { keepUnchanged } from './unchanged';

type Row = { id: string; stamp: number };
const key = (row: Row) => `${row.id}:${row.stamp}`;

describe('keepUnchanged', () => {
  const a = { id: 'a', stamp: 1 };
  const b = { id: 'b', stamp: 1 };
  test.each([
    ['the same rows', [{ ...a }, { ...b }], 'previous', [a, b]],
    ['one row changed', [{ ...a }, { id: 'b', stamp: 2 }], 'new', [a, { id: 'b', stamp: 2 }]],
    ['the same rows reordered', [{ ...b }, { ...a }], 'new', [b, a]],
    ['a row gone', [{ ...a }], 'new', [a]],
  ] as const)('%s', (_, next, which, expected) => {
    const previous = [a, b];
    const kept = keepUnchanged(previous, [...next], key);
    expect(kept === previous).toBe(which === 'previous');
    expect(kept).toEqual(expected);
    // Unchanged rows are the very objects shown before.
    for (const row of kept) if (row.id === 'a') expect(row).toBe(a);
  });
});

test('a reload that finds what is shown redraws nothing', async () => {
  const world = testWorld();
  await setUpFolder(world, '/home/me/案件', { cases: [{}, {}] });
  world.remembered.root = '/home/me/案件';
  const store = new AppStore(world.env);
  await store.start();
  let redraws = 0;
  store.subscribe(() => {
    redraws += 1;
  });
  await store.actions.refresh();
  expect(redraws).toBe(0);

  const [entry] = store.getSnapshot().cases;
  if (!entry) throw new Error('no case');
  const other = store.getSnapshot().cases[1];
  await store.actions.saveCase(entry.record, { title: '改' });
  expect(store.getSnapshot().cases.find((e) => e.record.id === other?.record.id)).toBe(other);
});
