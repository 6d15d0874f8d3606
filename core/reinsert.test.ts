import { describe, expect, test } from 'vitest';
import { placesOf, reinsert } from './reinsert';

const ids = (list: { id: string }[]) => list.map((entry) => entry.id).join('');
const list = [...'abcdef'].map((id) => ({ id }));

describe('putting removed entries back', () => {
  test.each([
    ['entries taken from the middle and the end', 'bdf', list, 'abcdef'],
    ['into a list that has since lost its tail', 'bd', list.slice(0, 2), 'abd'],
    ['into a list that has grown meanwhile', 'c', [...list, { id: 'x' }], 'abcdefx'],
    ['when one is already back', 'ab', list, 'abcdef'],
  ])('%s', (_, taken, now, expected) => {
    const places = placesOf(list, (entry) => taken.includes(entry.id));
    const without = now.filter((entry) => !taken.includes(entry.id) || entry.id === 'a');
    expect(ids(reinsert(without, places))).toBe(expected);
  });
});
