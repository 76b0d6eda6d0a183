/**
 * The sizes and weights of the first screen's text (sidebar, top bar, dashboard), in pixels,
 * at the window's usual widths. The web view looks each font up the first time it styles text
 * in it, a few milliseconds apiece; start-up has it done while it waits for the store. A size
 * missing here is looked up once the figures are in, which only holds their first frame up.
 */
export const FIRST_SCREEN_FONTS: readonly (readonly [size: number, weight: number])[] = [
  [10, 400],
  [12, 400],
  [12, 700],
  [12.5, 700],
  [13, 400],
  [13, 700],
  // <small>: a sixth smaller than the text around it
  [16 / 1.2, 400],
  [14, 400],
  [14, 700],
  [16, 400],
  [16, 700],
  [17, 700],
  [21, 700],
  [22, 700],
  [22, 900],
  [42, 700],
];
