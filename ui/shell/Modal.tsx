import type { ComponentChildren } from 'preact';
import { useId, useLayoutEffect, useRef } from 'preact/hooks';
import { focusableIn, keepFocusInside } from './focus';

/**
 * A dialog over the whole window. Only "Fermer", Escape or a press that lands on the backdrop itself
 * closes it: a drag that starts in a field and ends on the backdrop is a click there, not a press.
 * It takes the focus on its first field, keeps Tab inside and gives the focus back when it closes.
 */
export function Modal({ title, close, children }: { title: string; close: () => void; children: ComponentChildren }) {
  const titleId = useId();
  const boxRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(close);
  closeRef.current = close;

  // Before the first paint: a click or key that lands in the box as soon as it shows must not
  // have its focus taken away afterwards.
  useLayoutEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const box = boxRef.current;
    const first = box && (box.querySelector<HTMLElement>('form input, form select, form textarea') ?? focusableIn(box)[0]);
    first?.focus();
    return () => {
      if (before && before.isConnected && typeof before.focus === 'function') before.focus();
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    // A yes/no box above the form answers its own keys.
    if (document.querySelector('.dialog-layer')) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      closeRef.current();
    } else if (event.key === 'Tab') {
      keepFocusInside(event, boxRef.current);
    }
  };

  return (
    <div
      class="modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) close();
      }}
      onKeyDown={onKeyDown}
    >
      <div ref={boxRef} class="modal" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div class="panel-header">
          <h2 id={titleId}>{title}</h2>
          <button type="button" class="btn ghost small" onClick={close} title="Fermer (Échap)">
            Fermer
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
