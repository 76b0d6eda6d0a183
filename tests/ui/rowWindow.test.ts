import { describe, expect, it } from 'vitest';
import { rowWindow } from '../../ui/shell/rowWindow';

const tens = (count: number) => Array.from({ length: count }, () => 10);

describe('the rows of a long table to draw', () => {
  it.each([
    ['at the top, the rows in view and the margin below', tens(100), 0, 50, 20, { start: 0, end: 7, before: 0, after: 930 }],
    ['scrolled into the middle, the margin on both sides', tens(100), -500, 50, 20, { start: 48, end: 57, before: 480, after: 430 }],
    ['the table still below the viewport, its first row', tens(100), 300, 50, 20, { start: 0, end: 1, before: 0, after: 990 }],
    ['scrolled past the end, the last row', tens(100), -2000, 50, 20, { start: 99, end: 100, before: 990, after: 0 }],
    ['rows of differing heights', [10, 40, 10, 40, 10, 40], -45, 20, 0, { start: 1, end: 4, before: 10, after: 50 }],
    ['no rows', [], 0, 50, 20, { start: 0, end: 0, before: 0, after: 0 }],
  ])('%s', (_case, heights, top, viewport, margin, expected) => {
    expect(rowWindow(heights, top, viewport, margin)).toEqual(expected);
  });

  it('keeps the whole height: drawn rows plus what stands for the others', () => {
    const heights = Array.from({ length: 300 }, (_, i) => 20 + (i % 7) * 9);
    const total = heights.reduce((sum, h) => sum + h, 0);
    for (const top of [0, -1000, -4321, -total]) {
      const { start, end, before, after } = rowWindow(heights, top, 700, 300);
      const drawn = heights.slice(start, end).reduce((sum, h) => sum + h, 0);
      expect(before + drawn + after).toBe(total);
    }
  });
});
