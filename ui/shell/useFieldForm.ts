import { useState } from 'preact/hooks';
import { withoutErrorsFor, type FieldErrors } from './fieldErrors';

/**
 * What a dialog's fields hold and the messages beside them. `edit` builds on the latest values
 * (two quick edits both stay) and takes away the messages of the fields it changes; `reset`
 * opens the form afresh, without messages.
 */
export function useFieldForm<F extends object>(initial: F) {
  const [form, setForm] = useState<F>(initial);
  const [errors, setErrors] = useState<FieldErrors>({});
  const edit = (changes: Partial<F>) => {
    setForm((current) => ({ ...current, ...changes }));
    setErrors((current) => withoutErrorsFor(current, changes));
  };
  const reset = (next: F) => {
    setForm(next);
    setErrors({});
  };
  return { form, setForm, errors, setErrors, edit, reset };
}
