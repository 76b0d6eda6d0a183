import type { ComponentChildren } from 'preact';

/** A dialog over the whole window; only "Fermer" or a press that starts on the backdrop closes it. */
export function Modal({ title, close, children }: { title: string; close: () => void; children: ComponentChildren }) {
  return (
    <div
      class="modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) close();
      }}
    >
      <div class="modal" role="dialog" aria-modal="true" aria-label={title}>
        <div class="panel-header">
          <h2>{title}</h2>
          <button type="button" class="btn ghost small" onClick={close}>
            Fermer
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
