// The host's safety copies as the pages speak of them: why a copy could not be made, the
// question asked before a restore goes on without one, and the copy of the day.
import { makeDailySafetyCopy, makeSafetyCopy } from '../store/gateway';

/** The host's answer opens with this when the copy (rather than what followed it) failed. */
const COPY_FAILED = 'safety copy failed: ';

export function isSafetyCopyFailure(error: unknown): boolean {
  return String(error).startsWith(COPY_FAILED);
}

/** The cause, in the household's words, of a copy that could not be made. */
export function safetyCopyProblem(error: unknown): string {
  const text = String(error).replace(COPY_FAILED, '');
  // SQLITE_FULL, or the system's own "no space" while the file was being made.
  if (/\(code: 13\)|No space left|Disk quota/i.test(text)) return 'le disque est plein';
  // SQLITE_READONLY and SQLITE_CANTOPEN, or a folder that refuses new files.
  if (/\(code: (8|14)\)|Read-only file system|Permission denied|Operation not permitted/i.test(text)) {
    return 'le dossier des copies de sécurité n’accepte pas d’écriture';
  }
  return text;
}

export function safetyCopyFailedText(error: unknown): string {
  return `La copie de sécurité n’a pas pu être faite : ${safetyCopyProblem(error)}.`;
}

export function restoreWithoutCopyQuestion(error: unknown): string {
  return `${safetyCopyFailedText(error)} Restaurer quand même, sans copie de sécurité ?`;
}

// The host's reasons for refusing to restore a copy, each with what the household reads.
const RESTORE_REFUSALS: [RegExp, string][] = [
  [/^no safety copy is named /, 'Cette copie de sécurité n’existe plus : elle a sans doute été remplacée par une plus récente.'],
  [/ is damaged: /, 'Cette copie de sécurité est endommagée : elle ne peut pas être restaurée. Choisissez-en une autre.'],
  [/ holds no household's data$/, 'Ce fichier ne contient pas les données d’un foyer : il ne peut pas être restauré.'],
  [/^a transaction is under way/, 'Une autre opération est en cours : réessayez dans un instant.'],
];

/** Why a copy was not restored, in French, the host's own text kept as details. */
export function safetyCopyRestoreRefusal(error: unknown): string | null {
  const text = String(error).replace(/^(Error: )+/, '');
  const known = RESTORE_REFUSALS.find(([pattern]) => pattern.test(text));
  return known ? `${known[1]}\nDétails : ${text}` : null;
}

export function dailyCopyFailedText(error: unknown): string {
  return `La copie de sécurité du jour n’a pas pu être faite : ${safetyCopyProblem(error)}. Vos données ne sont pas touchées et vous pouvez continuer à travailler.`;
}

/** Makes a copy of the database as it is now; answers why it could not be made, or null. */
export async function safetyCopyFailure(): Promise<unknown> {
  try {
    await makeSafetyCopy();
    return null;
  } catch (error) {
    return error ?? 'safety copy failed';
  }
}

/**
 * After a copy that could not be made: true to go on without it. `goOnWithout` hears why and
 * decides; without it the replacement does not go on.
 */
export async function goOnWithoutSafetyCopy(failure: unknown, goOnWithout?: (question: string) => Promise<boolean>): Promise<boolean> {
  if (!goOnWithout) throw safetyCopyFailedText(failure);
  return goOnWithout(restoreWithoutCopyQuestion(failure));
}

/**
 * Asked for before the database is replaced: true to go on. When the copy cannot be made,
 * `goOnWithout` hears why and decides; without it the replacement does not go on.
 */
export async function safetyCopyBeforeReplacing(goOnWithout?: (question: string) => Promise<boolean>): Promise<boolean> {
  const failure = await safetyCopyFailure();
  return failure === null || goOnWithoutSafetyCopy(failure, goOnWithout);
}

/**
 * The day's first start keeps a copy; asked for once the first page is shown, so start-up
 * does not wait for it. A copy that cannot be made is told, and nothing else stops.
 */
export async function keepDailySafetyCopy(tell: (text: string) => Promise<void>): Promise<void> {
  try {
    await makeDailySafetyCopy();
  } catch (error) {
    await tell(dailyCopyFailedText(error));
  }
}
