// The member dialog's own checks, before anything is written.
import { checkRequired } from '../lib/inputChecks';
import { collectErrors, type FieldErrors } from '../shell/fieldErrors';

export const MEMBER_NAME_MISSING = 'Saisissez le nom du membre.';

export function checkMemberForm(form: { name: string }): FieldErrors {
  return collectErrors({ name: checkRequired(form.name, MEMBER_NAME_MISSING) });
}
