import { useRef } from 'preact/hooks';

/** Whether two rows as read hold the same values: plain values alike, lists (detail lines) alike row by row. */
export function sameRow(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) || Array.isArray(b)) {
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((item, i) => sameRow(item, b[i]));
  }
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => sameRow((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
}

/**
 * The new list, with each row that holds the same values as the row of the same key in the
 * previous list replaced by that previous object: a list read again after a save then differs
 * from the one shown only where the data did, and rows drawn from unchanged objects are not
 * drawn again. The list itself is the previous one when no row changed.
 */
export function keepUnchanged<T>(previous: readonly T[], next: readonly T[], keyOf: (row: T) => unknown): readonly T[] {
  const before = new Map(previous.map((row) => [keyOf(row), row]));
  let changed = previous.length !== next.length;
  const kept = next.map((row, i) => {
    const old = before.get(keyOf(row));
    const same = old !== undefined && sameRow(old, row) ? old : row;
    if (same !== previous[i]) changed = true;
    return same;
  });
  return changed ? kept : previous;
}

/** keepUnchanged against the list returned at the previous drawing. */
export function useKeptRows<T>(rows: readonly T[], keyOf: (row: T) => unknown): readonly T[] {
  const last = useRef({ read: rows, shown: rows });
  if (last.current.read !== rows) last.current = { read: rows, shown: keepUnchanged(last.current.shown, rows, keyOf) };
  return last.current.shown;
}
