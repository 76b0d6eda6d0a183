// The messages a form shows beside its fields, keyed by the field's name in the form.

export type FieldErrors = Partial<Record<string, string>>;

/** Keeps the messages that are set; a check that passed gives null or undefined. */
export function collectErrors(checks: Record<string, string | null | undefined>): FieldErrors {
  const errors: FieldErrors = {};
  for (const [field, message] of Object.entries(checks)) if (message) errors[field] = message;
  return errors;
}

export function hasErrors(errors: FieldErrors): boolean {
  return Object.values(errors).some(Boolean);
}

/** A field the user changes loses its message; the others keep theirs until the next save. */
export function withoutErrorsFor(errors: FieldErrors, changed: object): FieldErrors {
  const keys = Object.keys(changed);
  if (!keys.some((key) => errors[key])) return errors;
  const left = { ...errors };
  for (const key of keys) delete left[key];
  return left;
}

/** The key of a detail line's amount among its form's messages. */
export const detailKey = (index: number) => `detail-${index}`;
