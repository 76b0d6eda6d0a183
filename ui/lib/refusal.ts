// What a dialog says when a save is refused: a short French sentence, with the database's own
// text kept beside it for whoever needs the details.

export interface Refusal {
  message: string;
  /** The database's or the bridge's text; empty when the message says it all. */
  details: string;
}

const NOTHING_SAVED = 'Rien n’a été enregistré.';

const BY_CODE: [RegExp, string][] = [
  [/\(code: 787\)/, `Un élément choisi n’existe plus : il a sans doute été supprimé entre-temps, peut-être dans une autre fenêtre. ${NOTHING_SAVED}`],
  [/\(code: (2067|1555)\)/, `Un élément du même nom existe déjà. ${NOTHING_SAVED}`],
  [/\(code: (275|1299|19)\)/, `Une valeur saisie n’est pas acceptée. ${NOTHING_SAVED}`],
  [/\(code: (5|6|261|262|517)\)/, `La base de données est occupée par une autre opération. Réessayez dans un instant. ${NOTHING_SAVED}`],
  [/\(code: (13|4874)\)/, `Le disque est plein. ${NOTHING_SAVED}`],
  [/^bridge /, `Le programme ne répond pas. ${NOTHING_SAVED}`],
];

export function refusalOf(error: unknown): Refusal {
  const text = error instanceof Error ? error.message : String(error);
  for (const [pattern, message] of BY_CODE) {
    if (pattern.test(text)) return { message, details: text };
  }
  // The data operations' own refusals are French sentences already.
  if (!/^(error returned from database|bridge |the |a |statement |database |invalid )/.test(text)) return { message: text, details: '' };
  return { message: `L’enregistrement a échoué. ${NOTHING_SAVED}`, details: text };
}
