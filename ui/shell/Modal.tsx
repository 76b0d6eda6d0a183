import type { ComponentChildren } from 'preact';
import { useId } from 'preact/hooks';

/**
 * A dialog over the whole window. Only "Fermer" or a press that lands on the backdrop itself
 * closes it: a drag that starts in a field and ends on the backdrop is a click there, not a press.
 */
export function Modal({ title, close, children }: { title: string; close: () => void; children: ComponentChildren }) {
  const titleId = useId();
  return (
    <div
      class="modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) close();
      }}
    >
      <div class="modal" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div class="panel-header">
          <h2 id={titleId}>{title}</h2>
          <button type="button" class="btn ghost small" onClick={close}>
            Fermer
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
