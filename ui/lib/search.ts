// Searching and ordering texts as French speakers read them: "sante" finds "Santé", "ECOLAGE"
// finds "écolage", and lists sort é beside e rather than after z.

const PLAIN = /^[\x20-\x7e]*$/;

/** Lower case without accents: "Écolage" → "ecolage". */
export function foldText(text: string): string {
  // Most texts are plain ASCII, which has nothing to take apart.
  if (PLAIN.test(text)) return text.toLowerCase();
  return text
    .normalize('NFD')
    .replace(/\p{M}+/gu, '')
    .toLowerCase()
    .replace(/œ/g, 'oe')
    .replace(/æ/g, 'ae');
}

/**
 * A search as typed, read the way SQL's LIKE reads a pattern inside "%…%" ("%" any run of
 * characters, "_" any one character), with case and accents ignored. Null when nothing is typed.
 */
export function searchPattern(typed: string): RegExp | null {
  if (typed === '') return null;
  const source = foldText(typed)
    .split('')
    .map((character) =>
      character === '%' ? '[\\s\\S]*' : character === '_' ? '[\\s\\S]' : character.replace(/[\\^$.*+?()[\]{}|/-]/g, '\\$&'),
    )
    .join('');
  return new RegExp(source);
}

/** Whether any of the texts matches the pattern; every text matches no pattern. */
export function matchesSearch(pattern: RegExp | null, texts: (string | null | undefined)[]): boolean {
  if (!pattern) return true;
  return texts.some((text) => text != null && pattern.test(foldText(text)));
}

let frenchCollator: Intl.Collator | undefined;

/** French order: accents and case count only between otherwise equal words. */
export function frenchCompare(a: string, b: string): number {
  return (frenchCollator ??= new Intl.Collator('fr')).compare(a, b);
}

/** A copy of the rows sorted by one text column in French order (stable). */
export function sortByFrench<T>(rows: T[], text: (row: T) => string): T[] {
  return [...rows].sort((a, b) => frenchCompare(text(a), text(b)));
}
