import { useLayoutEffect, useRef } from 'preact/hooks';

/**
 * Enter in a detail line (class `detail-row`) moves to the first field of the next line, adding
 * a line after the last one, instead of saving the whole form. `editor` goes on the element that
 * holds the lines.
 */
export function useDetailLineEnter(lineCount: number, addLine: () => void) {
  const editor = useRef<HTMLDivElement>(null);
  // The line to focus once it has been drawn.
  const pending = useRef<number | null>(null);

  const focusLine = (index: number): boolean => {
    const field = editor.current?.querySelectorAll('.detail-row')[index]?.querySelector('input');
    field?.focus();
    return Boolean(field);
  };

  // As soon as the line is in the document, so that the next key typed goes into it.
  useLayoutEffect(() => {
    if (pending.current !== null && focusLine(pending.current)) pending.current = null;
  });

  const onKeyDown = (index: number) => (event: KeyboardEvent) => {
    if (event.key !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    const next = index + 1;
    if (next < lineCount) focusLine(next);
    else {
      pending.current = next;
      addLine();
    }
  };

  return { editor, onKeyDown };
}
