import type { VNode } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { rowWindow } from './rowWindow';

/**
 * Up to this many rows a table is drawn whole; longer ones only around the viewport. A table's
 * layout takes in all of its drawn rows whenever one of them changes, so fewer rows drawn make
 * every change (a keystroke's filter, a save) cheaper.
 */
const DRAWN_WHOLE_UP_TO = 50;
/** The height assumed for a row never drawn before the first measure. */
const FIRST_ESTIMATE = 48;
/**
 * The first drawing, before any measure, draws enough rows of this height to fill the viewport
 * (a row with buttons is 55 px, and the page's header sits above the table) and no more: each
 * row drawn then is laid out again at every keystroke until the page scrolls.
 */
const LOWEST_ROW = 50;
/** Where each named table's body was last seen: its top in the page, at that window width. */
const seenAt = new Map<string, { top: number; width: number }>();
function firstRows(rowsPerItem: number, place?: string): number {
  const seen = place === undefined ? undefined : seenAt.get(place);
  // Drawn again where it was seen, the body's first drawing need only fill the viewport below its top.
  if (seen && seen.width === window.innerWidth) {
    const inView = window.innerHeight - (seen.top - window.scrollY);
    return Math.max(1, Math.ceil(inView / (LOWEST_ROW * rowsPerItem)) + 1);
  }
  return Math.ceil(Math.max(8, Math.ceil(window.innerHeight / LOWEST_ROW)) / rowsPerItem);
}
/** Pixels drawn beyond the viewport on each side, so that a scroll step shows rows at once. */
const MARGIN = 400;

function spacer(columns: number, height: number, key: string) {
  return (
    <tr key={key} aria-hidden="true" class="long-table-spacer">
      <td colSpan={columns} style={{ height: `${height}px`, padding: 0, border: 0 }} />
    </tr>
  );
}

export interface LongTableProps<T> {
  rows: readonly T[];
  columns: number;
  row: (item: T) => VNode;
  /**
   * What stays the same of a row from one list to the next (its id): a list read again or
   * filtered then keeps the heights measured so far, and is laid out once, not again with
   * measured heights.
   */
  rowKey?: (item: T) => unknown;
  /** The table rows that each item draws, all of them in `row` (a category's three lines, say). */
  rowsPerItem?: number;
  /** Up to this many items the body is drawn whole (wide rows draw many cells each). */
  wholeUpTo?: number;
  /** The table's place in the interface: its next first drawing there fills only what was in view. */
  place?: string;
}

/**
 * A table body that lays out only the rows near the viewport (the page scrolls as a whole); the
 * others are stood for by two spacer rows of their measured (or estimated) height, so that the
 * scroll bar and scrolling behave as if every row were there. Find (Ctrl+F, F3) and print draw
 * every row first: the browser's find and the printed page then see the whole list.
 */
export function LongTableBody<T>({ rows, columns, row, rowKey, rowsPerItem = 1, wholeUpTo = DRAWN_WHOLE_UP_TO, place }: LongTableProps<T>) {
  const body = useRef<HTMLTableSectionElement>(null);
  // Measured heights, by row key (by position when rows have no key).
  const heights = useRef(new Map<unknown, number>());
  // Fixed once from the first drawn rows: a height that kept moving would move the spacers, the
  // scroll position with them, and the rows to draw again.
  const estimate = useRef(0);
  // The items drawn; a change of it is drawn by `redraw`.
  const span = useRef<{ start: number; end: number } | null>(null);
  span.current ??= { start: 0, end: firstRows(rowsPerItem, place) };
  const [, redraw] = useState(0);
  // The body's top in the viewport when last seen (null before): a new list is placed from there.
  const seenTop = useRef<number | null>(null);
  const [whole, setWhole] = useState(false);
  const long = rows.length > wholeUpTo && !whole;

  const keyAt = (i: number) => (rowKey ? rowKey(rows[i]) : i);
  const heightOf = (i: number) => heights.current.get(keyAt(i)) || estimate.current || FIRST_ESTIMATE * rowsPerItem;

  // Without keys, a new list starts from the estimates again; the drawn rows' heights are measured below.
  const listOf = useRef(rows);
  if (listOf.current !== rows) {
    listOf.current = rows;
    if (!rowKey) {
      heights.current = new Map();
      estimate.current = 0;
    }
    // A new list (a search's, say) in a body that has not moved draws the rows the viewport meets,
    // a row's worth beyond should they be lower than guessed, and not the margin a scroll needs,
    // which each keystroke would lay out again.
    if (seenTop.current !== null) {
      const { start, end } = rowWindow(
        Array.from(rows, (_, i) => heightOf(i)),
        seenTop.current,
        window.innerHeight,
        FIRST_ESTIMATE,
      );
      span.current = { start, end };
    }
  }

  const placeRows = () => {
    const element = body.current;
    if (!element) return;
    const all = Array.from(rows, (_, i) => heightOf(i));
    const top = (seenTop.current = element.getBoundingClientRect().top);
    if (place !== undefined) seenAt.set(place, { top: top + window.scrollY, width: window.innerWidth });
    // The drawn rows are kept while they still cover the viewport itself.
    const seen = rowWindow(all, top, window.innerHeight, 0);
    const now = span.current!;
    if (now.start <= seen.start && seen.end <= now.end) return;
    const { start, end } = rowWindow(all, top, window.innerHeight, MARGIN);
    span.current = { start, end };
    redraw((n) => n + 1);
  };

  /** Notes the drawn items' heights; answers their mean height. */
  const noteHeights = (drawn: HTMLCollectionOf<HTMLTableRowElement>) => {
    const start = Math.min(span.current!.start, rows.length);
    // The spacers are the body's first and last rows.
    const items = Math.floor((drawn.length - 2) / rowsPerItem);
    let sum = 0;
    for (let i = 0; i < items; i++) {
      let height = 0;
      for (let line = 0; line < rowsPerItem; line++) height += drawn[1 + i * rowsPerItem + line].getBoundingClientRect().height;
      heights.current.set(keyAt(start + i), height);
      sum += height;
    }
    return items > 0 ? sum / items : 0;
  };

  // The table's first drawing is measured once painted, when its layout is there to be read:
  // reading it before would lay the page out once more before its first frame. The spacers keep
  // the first guess until rows are drawn again; only a viewport left uncovered draws at once.
  const measured = useRef(false);
  useEffect(() => {
    if (!long || !body.current || measured.current) return;
    measured.current = true;
    const mean = noteHeights(body.current.rows);
    if (!estimate.current) estimate.current = mean;
    placeRows();
  });

  // After each later drawing: note the drawn rows' heights, then draw the rows that the viewport
  // meets. It runs after every drawing on purpose; placeRows keeps the span unless the viewport left it.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => {
    if (!long || !body.current || !measured.current) return;
    const mean = noteHeights(body.current.rows);
    if (!estimate.current && mean) {
      estimate.current = mean;
      // A new list without keys was drawn with the first guess: draw its spacers again at once.
      redraw((n) => n + 1);
      return;
    }
    placeRows();
  });

  useEffect(() => {
    if (!long) return;
    let frame = 0;
    const onMove = () => {
      if (!frame) frame = requestAnimationFrame(() => ((frame = 0), placeRows()));
    };
    window.addEventListener('scroll', onMove, { capture: true, passive: true });
    window.addEventListener('resize', onMove, { passive: true });
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('scroll', onMove, { capture: true });
      window.removeEventListener('resize', onMove);
    };
  });

  // The browser's find and print see only what is drawn: they get every row, until the list changes.
  useEffect(() => {
    if (!long) return;
    const drawWhole = () => setWhole(true);
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'F3' || ((event.ctrlKey || event.metaKey) && (event.key === 'f' || event.key === 'F'))) drawWhole();
    };
    const printing = window.matchMedia?.('print');
    const onMedia = (event: MediaQueryListEvent) => event.matches && drawWhole();
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('beforeprint', drawWhole);
    printing?.addEventListener?.('change', onMedia);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('beforeprint', drawWhole);
      printing?.removeEventListener?.('change', onMedia);
    };
  }, [long]);
  const wholeFor = useRef(rows);
  useEffect(() => {
    if (wholeFor.current !== rows) {
      wholeFor.current = rows;
      setWhole(false);
    }
  }, [rows]);

  if (!long) return <tbody ref={body}>{rows.map(row)}</tbody>;
  const start = Math.min(span.current.start, rows.length);
  const end = Math.min(Math.max(span.current.end, start), rows.length);
  let before = 0;
  let after = 0;
  for (let i = 0; i < start; i++) before += heightOf(i);
  for (let i = end; i < rows.length; i++) after += heightOf(i);
  return (
    <tbody ref={body}>
      {spacer(columns, before, 'before')}
      {rows.slice(start, end).map(row)}
      {spacer(columns, after, 'after')}
    </tbody>
  );
}
