import { describe, expect, it } from 'vitest';
import { refusalOf } from '../../ui/lib/refusal';

describe('what a dialog says about a refused save', () => {
  it.each<[string, unknown, string, string]>([
    [
      'a row chosen but deleted meanwhile',
      'error returned from database: (code: 787) FOREIGN KEY constraint failed',
      'Un élément choisi n’existe plus : il a sans doute été supprimé entre-temps, peut-être dans une autre fenêtre. Rien n’a été enregistré.',
      'error returned from database: (code: 787) FOREIGN KEY constraint failed',
    ],
    [
      'a name already taken',
      'error returned from database: (code: 2067) UNIQUE constraint failed: banks.project_id, banks.name',
      'Un élément du même nom existe déjà. Rien n’a été enregistré.',
      'error returned from database: (code: 2067) UNIQUE constraint failed: banks.project_id, banks.name',
    ],
    [
      'a value the database does not take',
      'error returned from database: (code: 275) CHECK constraint failed: amount > 0',
      'Une valeur saisie n’est pas acceptée. Rien n’a été enregistré.',
      'error returned from database: (code: 275) CHECK constraint failed: amount > 0',
    ],
    [
      'a host that does not answer',
      'bridge unreachable: TypeError: fetch failed',
      'Le programme ne répond pas. Rien n’a été enregistré.',
      'bridge unreachable: TypeError: fetch failed',
    ],
    [
      'any other database text',
      'error returned from database: (code: 1) no such table: x',
      'L’enregistrement a échoué. Rien n’a été enregistré.',
      'error returned from database: (code: 1) no such table: x',
    ],
    ['a data operation’s own French sentence', 'Solde insuffisant. Solde disponible : 0 Ar.', 'Solde insuffisant. Solde disponible : 0 Ar.', ''],
    ['an Error thrown by the page', new Error('Choisissez le compte qui reçoit l’épargne.'), 'Choisissez le compte qui reçoit l’épargne.', ''],
  ])('%s', (_case, error, message, details) => {
    expect(refusalOf(error)).toEqual({ message, details });
  });
});
