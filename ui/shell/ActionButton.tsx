import type { ComponentChildren } from 'preact';

/**
 * A button whose action may be under way: it then reads `busyLabel` ("Enregistrement…"), says so
 * to assistive technology and ignores presses. It stays focusable (aria-disabled rather than
 * disabled), so the focus is not thrown out of a dialog nor lost when a question box returns it.
 */
export function ActionButton({
  busy,
  busyLabel,
  type = 'button',
  cls = 'btn',
  disabled,
  onClick,
  attributes,
  children,
}: {
  busy: boolean;
  busyLabel: string;
  type?: 'button' | 'submit';
  cls?: string;
  disabled?: boolean;
  onClick?: () => void;
  /** Further attributes, such as a keyboard shortcut's marker and tooltip. */
  attributes?: Record<string, string>;
  children: ComponentChildren;
}) {
  return (
    <button
      {...attributes}
      type={type}
      class={cls}
      disabled={disabled && !busy}
      aria-disabled={busy ? 'true' : undefined}
      aria-busy={busy ? 'true' : undefined}
      onClick={(event) => {
        if (busy) event.preventDefault();
        else onClick?.();
      }}
    >
      {busy ? busyLabel : children}
    </button>
  );
}

export const SAVING = 'Enregistrement…';
export const DELETING = 'Suppression…';
