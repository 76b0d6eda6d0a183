import type { ComponentChildren } from 'preact';

export function Field({ label, cls, children }: { label: string; cls?: string; children: ComponentChildren }) {
  return (
    <label class={cls ? `field ${cls}` : 'field'}>
      <span>{label}</span>
      {children}
    </label>
  );
}
