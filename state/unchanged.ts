// A reload that finds what is already shown (the folder watcher reports this computer's own saves
// too) hands the screens the objects they already hold, so nothing redraws under the user's
// hands and memoised rows stay as they are.

// The previous list where every element reads the same by `key`; else the new list, reusing
// each previous element whose key is unchanged.
export function keepUnchanged<T>(
  previous: readonly T[],
  next: T[],
  key: (element: T) => string,
): T[] {
  // Keyed only once something differs: built-in rows come back as the very same objects.
  let before: Map<string, T> | null = null;
  let isSame = previous.length === next.length;
  const kept = next.map((element, i) => {
    if (previous[i] === element) return element;
    before ??= new Map(previous.map((earlier) => [key(earlier), earlier]));
    const earlier = before.get(key(element));
    if (earlier === undefined || previous[i] !== earlier) isSame = false;
    return earlier ?? element;
  });
  return isSame ? (previous as T[]) : kept;
}
