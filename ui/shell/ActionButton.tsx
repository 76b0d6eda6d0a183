import type { ComponentChildren } from 'preact';

/**
 * A button whose action may be under way: it then reads `busyLabel` ("Enregistrement…"), is
 * disabled and says so to assistive technology, so a further press or Enter does nothing.
 */
export function ActionButton({
  busy,
  busyLabel,
  type = 'button',
  cls = 'btn',
  disabled,
  onClick,
  children,
}: {
  busy: boolean;
  busyLabel: string;
  type?: 'button' | 'submit';
  cls?: string;
  disabled?: boolean;
  onClick?: () => void;
  children: ComponentChildren;
}) {
  return (
    <button type={type} class={cls} disabled={busy || disabled} aria-busy={busy ? 'true' : undefined} onClick={onClick}>
      {busy ? busyLabel : children}
    </button>
  );
}

export const SAVING = 'Enregistrement…';
export const DELETING = 'Suppression…';
