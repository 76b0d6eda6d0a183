import { cloneElement, isValidElement, type ComponentChildren, type VNode } from 'preact';
import { useId } from 'preact/hooks';

/**
 * A labelled form control. With `error`, the control is marked invalid and described by the
 * French message shown under it. The message sits outside the label so that it never becomes
 * part of the control's name; the markup stays the same with or without it, so the control keeps
 * its focus when the message comes or goes.
 */
export function Field({ label, cls, error, children }: { label: string; cls?: string; error?: string | null; children: ComponentChildren }) {
  const controlId = useId();
  const messageId = `${controlId}-message`;
  const control = isValidElement(children)
    ? cloneElement(children as VNode<any>, {
        id: controlId,
        'aria-invalid': error ? 'true' : undefined,
        'aria-describedby': error ? messageId : undefined,
      })
    : children;
  return (
    <div class={cls ? `field ${cls}` : 'field'}>
      <label for={controlId}>{label}</label>
      {control}
      {error && (
        <small id={messageId} class="field-error">
          {error}
        </small>
      )}
    </div>
  );
}
