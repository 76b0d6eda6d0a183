import { describe, expect, it } from 'vitest';
import { keepUnchanged, sameRow } from '../../ui/shell/keptRows';

const row = (id: number, amount: number, lines: string[] = []) => ({
  id,
  label: `Achat ${id}`,
  amount,
  note: null,
  details: lines.map((label, position) => ({ id: id * 10 + position, label, position })),
});
const byId = (item: { id: number }) => item.id;

describe('sameRow', () => {
  it.each<[string, unknown, unknown, boolean]>([
    ['equal values', row(1, 500, ['Riz']), row(1, 500, ['Riz']), true],
    ['another amount', row(1, 500), row(1, 600), false],
    ['another detail line', row(1, 500, ['Riz']), row(1, 500, ['Huile']), false],
    ['one line more', row(1, 500, ['Riz']), row(1, 500, ['Riz', 'Huile']), false],
    ['a column more', row(1, 500), { ...row(1, 500), extra: 1 }, false],
    ['null against 0', { a: null }, { a: 0 }, false],
    ['a list against an object', { a: [] }, { a: {} }, false],
  ])('%s', (_case, a, b, same) => {
    expect(sameRow(a, b)).toBe(same);
  });
});

describe('keepUnchanged', () => {
  it('keeps the shown objects of unchanged rows and takes the new ones of changed and added rows', () => {
    const shown = [row(3, 300), row(2, 200, ['Riz']), row(1, 100)];
    const read = [row(4, 400), row(3, 300), row(2, 250, ['Riz']), row(1, 100)];
    const kept = keepUnchanged(shown, read, byId);
    expect(kept).toEqual(read);
    expect(kept[0]).toBe(read[0]);
    expect(kept[1]).toBe(shown[0]);
    expect(kept[2]).toBe(read[2]);
    expect(kept[3]).toBe(shown[2]);
  });

  it('answers the shown list itself when nothing changed, and a new one when only the order did', () => {
    const shown = [row(2, 200), row(1, 100)];
    expect(keepUnchanged(shown, [row(2, 200), row(1, 100)], byId)).toBe(shown);
    const reordered = keepUnchanged(shown, [row(1, 100), row(2, 200)], byId);
    expect(reordered).not.toBe(shown);
    expect(reordered).toEqual([shown[1], shown[0]]);
  });

  it('drops deleted rows', () => {
    const shown = [row(3, 300), row(2, 200), row(1, 100)];
    expect(keepUnchanged(shown, [row(3, 300), row(1, 100)], byId)).toEqual([shown[0], shown[2]]);
  });
});
