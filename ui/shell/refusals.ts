// What a user reads when something is refused: a French sentence that says what to do. The
// database's or the bridge's own text, which means something only to support, follows on a
// "Détails : …" line. Every page shows its refusals through this one function.
import { showMessage } from './dialogs';

export type RefusalContext = 'save' | 'delete' | 'restore';

const DATABASE_REFUSAL = /^error returned from database: (\(code: (\d+)\) ([\s\S]*))$/;
const BRIDGE_FAILURE = /^(bridge unreachable|bridge refused the call|bridge answered unreadable text|invalid bridge call)/;

const SQLITE_CONSTRAINT_PRIMARYKEY = 1555;
const SQLITE_CONSTRAINT_UNIQUE = 2067;
const SQLITE_CONSTRAINT_FOREIGNKEY = 787;
const SQLITE_CONSTRAINT_CHECK = 275;
const SQLITE_CONSTRAINT_NOTNULL = 1299;
const SQLITE_FULL = 13;
const SQLITE_READONLY = 8;
const SQLITE_BUSY = 5;

/** The failure's own text, whatever shape it travelled in, without a leading "Error: ". */
function failureText(error: unknown): { text: string; unexpected: boolean } {
  let text: string;
  let unexpected = false;
  if (typeof error === 'string') text = error;
  else if (error instanceof Error) {
    text = error.message;
    // A TypeError and its kin are faults of the program, not refusals worded for the user.
    unexpected = error.name !== 'Error';
  } else text = String(error);
  return { text: text.replace(/^(Error: )+/, ''), unexpected };
}

/** "banks.project_id, banks.name" → table banks, columns project_id and name. */
function constraintColumns(message: string): { table: string; columns: string[] } {
  const list = message.replace(/^[A-Z ]+constraint failed: /, '');
  const pairs = list.split(',').map((part) => part.trim().split('.'));
  return { table: pairs[0]?.length === 2 ? pairs[0][0] : '', columns: pairs.map((pair) => pair[pair.length - 1]) };
}

function uniqueSentence(message: string, context: RefusalContext): string {
  const { table, columns } = constraintColumns(message);
  if (context === 'restore') {
    return `La sauvegarde contient deux lignes de la table ${table} avec les mêmes valeurs (${columns.join(', ')}) : ce fichier ne peut pas être restauré.`;
  }
  if (table === 'banks') return 'Une banque ou institution porte déjà ce nom dans ce projet : choisissez un autre nom.';
  if (table === 'bank_accounts') return 'Ce numéro de compte existe déjà dans cette banque : saisissez un autre numéro.';
  if (table === 'custom_budget_categories') return 'Cette catégorie existe déjà dans ce projet : choisissez-la dans la liste.';
  return 'Cet élément existe déjà : modifiez la valeur en double puis réessayez.';
}

function databaseSentence(code: number, message: string, context: RefusalContext): string {
  switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      return uniqueSentence(message, context);
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      if (context === 'restore') return 'La sauvegarde renvoie à une ligne qui n’y figure pas : ce fichier ne peut pas être restauré.';
      if (context === 'delete') return 'Suppression impossible : d’autres données enregistrées dépendent encore de cet élément.';
      return 'Un élément choisi (membre, budget, compte ou projet) n’existe plus : il a sans doute été supprimé entre-temps, peut-être dans une autre fenêtre. Rien n’a été enregistré.';
    case SQLITE_CONSTRAINT_CHECK:
      if (context === 'restore')
        return 'La sauvegarde contient une valeur interdite (montant négatif, type inconnu…) : ce fichier ne peut pas être restauré.';
      return 'Une valeur saisie n’est pas acceptée (montant, pourcentage ou type) : corrigez-la puis réessayez.';
    case SQLITE_CONSTRAINT_NOTNULL: {
      const { table, columns } = constraintColumns(message);
      if (context === 'restore')
        return `La sauvegarde laisse vide la colonne obligatoire ${columns.join(', ')} de la table ${table} : ce fichier ne peut pas être restauré.`;
      return 'Une information obligatoire manque : complétez le formulaire puis réessayez.';
    }
  }
  // The other answers carry an extended code whose low byte is the primary one.
  switch (code & 0xff) {
    case SQLITE_FULL:
      return 'Le disque est plein : libérez de la place puis réessayez.';
    case SQLITE_READONLY:
      return 'Le dossier des données est en lecture seule : rien ne peut être enregistré.';
    case SQLITE_BUSY:
      return 'La base de données est occupée par un autre programme : réessayez dans un instant.';
    default:
      return 'La base de données a refusé l’opération. Réessayez, et gardez ce message si le problème persiste.';
  }
}

export interface Refusal {
  /** What happened and what to do, in French. */
  message: string;
  /** The database's or the bridge's own text, for support; empty when the message says it all. */
  details: string;
}

/**
 * What a refusal says. Texts the page already words in French (a check of a data operation, a
 * backup that is not recognised) are kept as they are; the database's and the bridge's English
 * texts become a French sentence, the original kept as details.
 */
export function describeRefusal(error: unknown, context: RefusalContext = 'save'): Refusal {
  const { text, unexpected } = failureText(error);
  const database = DATABASE_REFUSAL.exec(text);
  if (database) return { message: databaseSentence(Number(database[2]), database[3], context), details: database[1] };
  if (BRIDGE_FAILURE.test(text))
    return { message: 'Kolvanto ne répond plus : fermez la fenêtre puis relancez l’application.', details: text };
  if (unexpected) return { message: 'Une erreur inattendue a interrompu l’opération.', details: text };
  return { message: text, details: '' };
}

/** The refusal as one text for a message box: the sentence, then a "Détails : …" line. */
export function refusalText(error: unknown, context: RefusalContext = 'save'): string {
  const { message, details } = describeRefusal(error, context);
  return details ? `${message}\nDétails : ${details}` : message;
}

/** Shows a refusal in a message box; resolves once the user has read it. */
export function showRefusal(error: unknown, context: RefusalContext = 'save'): Promise<void> {
  return showMessage(refusalText(error, context));
}
