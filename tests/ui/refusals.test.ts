import { describe, expect, it } from 'vitest';
import { refusalText, type RefusalContext } from '../../ui/shell/refusals';

const db = (code: number, message: string) => `error returned from database: (code: ${code}) ${message}`;

describe('refusalText', () => {
  it.each<[string, unknown, RefusalContext, string]>([
    [
      'a bank name already taken',
      db(2067, 'UNIQUE constraint failed: banks.project_id, banks.name'),
      'save',
      'Une banque ou institution porte déjà ce nom dans ce projet : choisissez un autre nom.\nDétails : (code: 2067) UNIQUE constraint failed: banks.project_id, banks.name',
    ],
    [
      'an account number already taken',
      db(2067, 'UNIQUE constraint failed: bank_accounts.bank_id, bank_accounts.account_number'),
      'save',
      'Ce numéro de compte existe déjà dans cette banque : saisissez un autre numéro.\nDétails : (code: 2067) UNIQUE constraint failed: bank_accounts.bank_id, bank_accounts.account_number',
    ],
    [
      'a restore with a row twice',
      db(2067, 'UNIQUE constraint failed: banks.project_id, banks.name'),
      'restore',
      'La sauvegarde contient deux lignes de la table banks avec les mêmes valeurs (project_id, name) : ce fichier ne peut pas être restauré.\nDétails : (code: 2067) UNIQUE constraint failed: banks.project_id, banks.name',
    ],
    [
      'a restore with an id twice',
      db(1555, 'UNIQUE constraint failed: projects.id'),
      'restore',
      'La sauvegarde contient deux lignes de la table projects avec les mêmes valeurs (id) : ce fichier ne peut pas être restauré.\nDétails : (code: 1555) UNIQUE constraint failed: projects.id',
    ],
    [
      'a member deleted meanwhile',
      db(787, 'FOREIGN KEY constraint failed'),
      'save',
      'Un élément choisi (membre, budget, compte ou projet) n’existe plus : il a sans doute été supprimé entre-temps, peut-être dans une autre fenêtre. Rien n’a été enregistré.\nDétails : (code: 787) FOREIGN KEY constraint failed',
    ],
    [
      'a deletion that rows still need',
      db(787, 'FOREIGN KEY constraint failed'),
      'delete',
      'Suppression impossible : d’autres données enregistrées dépendent encore de cet élément.\nDétails : (code: 787) FOREIGN KEY constraint failed',
    ],
    [
      'a value outside the rules',
      db(275, 'CHECK constraint failed: amount > 0'),
      'save',
      'Une valeur saisie n’est pas acceptée (montant, pourcentage ou type) : corrigez-la puis réessayez.\nDétails : (code: 275) CHECK constraint failed: amount > 0',
    ],
    [
      'a restore with a value outside the rules',
      db(275, 'CHECK constraint failed: amount > 0'),
      'restore',
      'La sauvegarde contient une valeur interdite (montant négatif, type inconnu…) : ce fichier ne peut pas être restauré.\nDétails : (code: 275) CHECK constraint failed: amount > 0',
    ],
    [
      'a restore with an empty required column',
      db(1299, 'NOT NULL constraint failed: income_sources.label'),
      'restore',
      'La sauvegarde laisse vide la colonne obligatoire label de la table income_sources : ce fichier ne peut pas être restauré.\nDétails : (code: 1299) NOT NULL constraint failed: income_sources.label',
    ],
    [
      'a full disk',
      db(13, 'database or disk is full'),
      'save',
      'Le disque est plein : libérez de la place puis réessayez.\nDétails : (code: 13) database or disk is full',
    ],
    [
      'a read-only folder',
      db(1032, 'attempt to write a readonly database'),
      'save',
      'Le dossier des données est en lecture seule : rien ne peut être enregistré.\nDétails : (code: 1032) attempt to write a readonly database',
    ],
    [
      'a trigger’s refusal',
      db(1811, 'refused'),
      'save',
      'La base de données a refusé l’opération. Réessayez, et gardez ce message si le problème persiste.\nDétails : (code: 1811) refused',
    ],
    [
      'a host that has gone',
      'bridge unreachable: TypeError: Failed to fetch',
      'save',
      'Kolvanto ne répond plus : fermez la fenêtre puis relancez l’application.\nDétails : bridge unreachable: TypeError: Failed to fetch',
    ],
    [
      'a refusal the page words itself',
      'Solde insuffisant. Solde disponible : 1200 Ar.',
      'save',
      'Solde insuffisant. Solde disponible : 1200 Ar.',
    ],
    [
      'the same thrown with "Error: " in front',
      'Error: Solde insuffisant. Solde disponible : 0 Ar.',
      'save',
      'Solde insuffisant. Solde disponible : 0 Ar.',
    ],
    ['a backup that is not recognised', new Error('Fichier non reconnu'), 'restore', 'Fichier non reconnu'],
    [
      'a fault of the program',
      new TypeError('x is undefined'),
      'save',
      'Une erreur inattendue a interrompu l’opération.\nDétails : x is undefined',
    ],
  ])('%s', (_, error, context, expected) => {
    expect(refusalText(error, context)).toBe(expected);
  });

  it('never shows "Error: " nor the bare database text in its first line', () => {
    for (const error of [
      new Error('Fichier illisible : ce n’est pas un document JSON'),
      db(2067, 'UNIQUE constraint failed: x.y'),
      'Error: Error: Compte bancaire introuvable pour ce projet.',
    ]) {
      const [first] = refusalText(error).split('\n');
      expect(first).not.toMatch(/Error|constraint|database/);
    }
  });
});
