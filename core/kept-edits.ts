// Lays one person's unsaved edits over a version another computer saved meanwhile.
// "base" is what the edits started from, "mine" the edited copy, "theirs" the newer stored one.

type Json = Record<string, unknown>;

const isPlainObject = (value: unknown): value is Json =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

// Fields set to undefined count as absent: that is how they come back from a JSON file.
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a) && Array.isArray(b)) {
    return a.length === b.length && a.every((item, i) => sameValue(item, b[i]));
  }
  if (isPlainObject(a) && isPlainObject(b)) {
    const keysA = Object.keys(a).filter((key) => a[key] !== undefined);
    const keysB = Object.keys(b).filter((key) => b[key] !== undefined);
    return keysA.length === keysB.length && keysA.every((key) => sameValue(a[key], b[key]));
  }
  return false;
}

type Identified = Json & { id: string };

const isIdentifiedList = (value: unknown): value is Identified[] =>
  Array.isArray(value) && value.every((item) => isPlainObject(item) && typeof item.id === 'string');

// Set when the merge had to choose between two changes: both sides changed one value in their
// own ways (mine is kept), or I deleted an item the other side changed (it stays deleted).
type Clash = { found: boolean };

function mergeValue(base: unknown, mine: unknown, theirs: unknown, clash: Clash): unknown {
  if (sameValue(mine, base)) return theirs;
  if (sameValue(theirs, base) || sameValue(mine, theirs)) return mine;
  if (isIdentifiedList(mine) && isIdentifiedList(theirs)) {
    return mergeLists(isIdentifiedList(base) ? base : [], mine, theirs, clash);
  }
  if (isPlainObject(base) && isPlainObject(mine) && isPlainObject(theirs)) {
    return mergeObjects(base, mine, theirs, clash);
  }
  clash.found = true;
  return mine;
}

// Keys of both sides: a field only the newer version has (another computer's first quote,
// settings it switched on) is as much part of the result as one only I added.
const keysOf = (mine: Json, theirs: Json) =>
  new Set([...Object.keys(theirs), ...Object.keys(mine)]);

function mergeObjects(base: Json, mine: Json, theirs: Json, clash: Clash): Json {
  const merged: Json = {};
  for (const key of keysOf(mine, theirs)) {
    const value = mergeValue(base[key], mine[key], theirs[key], clash);
    if (value !== undefined) merged[key] = value;
  }
  return merged;
}

// Items are matched by id and keep the newer version's order; items I added go at the end.
// An item I deleted stays deleted (a clash when the other side changed it meanwhile); one I
// changed that the other side deleted comes back.
function mergeLists(
  base: Identified[],
  mine: Identified[],
  theirs: Identified[],
  clash: Clash,
): Identified[] {
  const baseById = new Map(base.map((item) => [item.id, item]));
  const mineById = new Map(mine.map((item) => [item.id, item]));
  const theirIds = new Set(theirs.map((item) => item.id));
  const merged: Identified[] = [];
  for (const item of theirs) {
    const my = mineById.get(item.id);
    const original = baseById.get(item.id);
    if (my) merged.push(mergeValue(original, my, item, clash) as Identified);
    else if (!original) merged.push(item);
    else if (!sameValue(item, original)) clash.found = true;
  }
  for (const item of mine) {
    if (theirIds.has(item.id)) continue;
    const original = baseById.get(item.id);
    if (!original || !sameValue(item, original)) merged.push(item);
  }
  return merged;
}

export type KeptEditsMerge<T> = {
  merged: T;
  // Top-level fields where the merge had to choose: both sides changed a value differently (mine
  // is the one laid over), or I deleted an item of the field's list that the other side changed.
  changedByBoth: (keyof T & string)[];
};

export function mergeKeptEdits<T extends object>(
  base: T,
  mine: T,
  theirs: T,
  // Fields that always come from the newer version, such as its stamp.
  keepTheirs: readonly (keyof T & string)[] = [],
): KeptEditsMerge<T> {
  const [b, m, t] = [base, mine, theirs] as unknown as [Json, Json, Json];
  const kept = new Set<string>(keepTheirs);
  const merged: Json = {};
  const changedByBoth: (keyof T & string)[] = [];
  for (const key of keysOf(m, t)) {
    const clash = { found: false };
    const value = kept.has(key) ? t[key] : mergeValue(b[key], m[key], t[key], clash);
    if (value !== undefined) merged[key] = value;
    if (clash.found) changedByBoth.push(key as keyof T & string);
  }
  return { merged: merged as T, changedByBoth };
}

// A working copy with edits set aside when a newer stored version arrived.
export type WithKeptEdits<T> = { draft: T; kept: { base: T; mine: T } | null };

// Lays the set-aside edits over the working copy (the newer version), the stamp staying its own.
export function applyKept<T extends { updatedAt: string }, S extends WithKeptEdits<T>>(
  state: S,
): { state: S; changedByBoth: (keyof T & string)[] } {
  if (!state.kept) return { state, changedByBoth: [] };
  const { base, mine } = state.kept;
  const { merged, changedByBoth } = mergeKeptEdits<T>(base, mine, state.draft, ['updatedAt']);
  return { state: { ...state, draft: merged, kept: null }, changedByBoth };
}

// Whether the edits hold anything at all once laid over.
export function hasEdits<T extends object>(
  base: T,
  mine: T,
  ignore: readonly (keyof T & string)[] = [],
): boolean {
  const skipped = new Set<string>(ignore);
  const keys = new Set([...Object.keys(base), ...Object.keys(mine)]);
  return [...keys].some(
    (key) => !skipped.has(key) && !sameValue((mine as Json)[key], (base as Json)[key]),
  );
}

// For two versions with no known common ancestor, such as a sync engine's conflict copy and the
// stored record: an item or field the version lacks may as well have been added by the other
// side as removed by this one, so it is kept. Laid over with mergeKeptEdits, nothing then gets lost.
export function keepingItemsOf<T>(version: T, other: T): T {
  return keepItems(version, other) as T;
}

function keepItems(version: unknown, other: unknown): unknown {
  // In the other version's order, items only this version has at the end.
  if (isIdentifiedList(version) && isIdentifiedList(other)) {
    const versionById = new Map(version.map((item) => [item.id, item]));
    const otherIds = new Set(other.map((item) => item.id));
    return [
      ...other.map((item) =>
        versionById.has(item.id) ? keepItems(versionById.get(item.id), item) : item,
      ),
      ...version.filter((item) => !otherIds.has(item.id)),
    ];
  }
  // A field the version lacks is kept too: an older program may have written it.
  if (isPlainObject(version) && isPlainObject(other)) {
    const kept: Json = { ...other };
    for (const [key, value] of Object.entries(version)) kept[key] = keepItems(value, other[key]);
    return kept;
  }
  return version;
}
