import { askConfirm } from './dialogs';
import { announce } from './notices';
import { showRefusal } from './refusals';
import { useAction, type Action } from './useAction';

export interface Deletion<T> {
  /** The yes/no question asked first. */
  question: string | ((subject: T) => string);
  remove: (subject: T) => Promise<unknown>;
  /** The notice once it is done: "Dépense supprimée". */
  done: string;
  onChange: () => void;
}

/**
 * A row's deletion as every page does it: asked first, run once however fast the user presses,
 * a refusal said in French, a notice once done, then the page reads its data again.
 */
export function useDeletion<T>({ question, remove, done, onChange }: Deletion<T>): Action<[T]> {
  return useAction(async (subject: T) => {
    if (!(await askConfirm(typeof question === 'string' ? question : question(subject)))) return;
    try {
      await remove(subject);
    } catch (error) {
      void showRefusal(error, 'delete');
      return;
    }
    announce(done);
    onChange();
  });
}
