/** The rows of a long table to draw, and the height that stands for the others above and below. */
export interface RowWindow {
  start: number;
  end: number;
  before: number;
  after: number;
}

/**
 * The rows that meet the viewport, widened by `margin` pixels on each side. `heights` holds each
 * row's height (measured, or the estimate for a row never drawn); `top` is the table body's top
 * relative to the viewport (negative once scrolled past), `viewport` the viewport's height.
 */
export function rowWindow(heights: readonly number[], top: number, viewport: number, margin: number): RowWindow {
  const from = -top - margin;
  const to = -top + viewport + margin;
  let start = 0;
  let before = 0;
  while (start < heights.length - 1 && before + heights[start] <= from) before += heights[start++];
  let end = start;
  let drawn = before;
  while (end < heights.length && (end === start || drawn < to)) drawn += heights[end++];
  let after = 0;
  for (let i = end; i < heights.length; i++) after += heights[i];
  return { start, end, before, after };
}
