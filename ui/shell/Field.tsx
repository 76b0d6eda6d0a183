import { cloneElement, isValidElement, toChildArray, type ComponentChildren, type VNode } from 'preact';
import { useId } from 'preact/hooks';

/**
 * A labelled form control. With `error`, the control is marked invalid and described by the
 * French message shown under it. The message sits outside the label so that it never becomes
 * part of the control's name; the markup stays the same with or without it, so the control keeps
 * its focus when the message comes or goes.
 */
export function Field({
  label,
  cls,
  error,
  children,
}: {
  label: string;
  cls?: string;
  error?: string | null;
  children: ComponentChildren;
}) {
  const controlId = useId();
  const messageId = `${controlId}-message`;
  // The first element is the control; anything after it (a hint) is drawn as given.
  const [first, ...rest] = toChildArray(children);
  const control = isValidElement(first)
    ? cloneElement(first as VNode<Record<string, unknown>>, {
        id: controlId,
        'aria-invalid': error ? 'true' : undefined,
        'aria-describedby': error ? messageId : undefined,
      })
    : first;
  return (
    <div class={cls ? `field ${cls}` : 'field'}>
      <label for={controlId}>{label}</label>
      {control}
      {rest}
      {error && (
        <small id={messageId} class="field-error">
          {error}
        </small>
      )}
    </div>
  );
}
