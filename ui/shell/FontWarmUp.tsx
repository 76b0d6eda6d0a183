import { FIRST_SCREEN_FONTS } from './firstScreenFonts';

/**
 * Drawn while start-up waits for the store: out of sight, it has the web view look up the fonts
 * of the first screen then, rather than after the figures have arrived, when the lookups would
 * hold up their first frame.
 */
export function FontWarmUp() {
  return (
    <div class="font-warm-up" aria-hidden="true">
      {FIRST_SCREEN_FONTS.map(([size, weight]) => (
        <span key={`${size}/${weight}`} style={{ fontSize: `${size}px`, fontWeight: weight }}>
          Ar 0123456789
        </span>
      ))}
    </div>
  );
}
