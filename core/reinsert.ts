// Putting removed entries back where they were, for undoing a deletion: each goes to its old
// place (or the end, when the list has since become shorter), and one already back is left alone.
export type Placed<T> = { value: T; index: number };

export function placesOf<T>(list: readonly T[], removed: (value: T) => boolean): Placed<T>[] {
  const places: Placed<T>[] = [];
  list.forEach((value, index) => {
    if (removed(value)) places.push({ value, index });
  });
  return places;
}

export function reinsert<T extends { id: string }>(list: readonly T[], places: Placed<T>[]): T[] {
  const result = [...list];
  for (const { value, index } of [...places].sort((a, b) => a.index - b.index)) {
    if (result.some((entry) => entry.id === value.id)) continue;
    result.splice(Math.min(index, result.length), 0, value);
  }
  return result;
}
