// Damaged and altered backup files, made from a real backup by a seeded mutator. Each one either
// restores completely (the tables then hold exactly what the file says) or is refused with a
// clear message and leaves every table as it was; foreign keys are on again either way.
import { createHash } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { select, type Row } from '../../ui/store/gateway';
import { BACKUP_TABLES, buildBackup, restoreBackup, type BackupDocument } from '../../ui/summaries/backup';
import { givenFullHousehold } from '../support/household';
import { seededRandom, type Random } from '../support/random';
import { givenStore } from '../support/webHost';

type Store = Awaited<ReturnType<typeof givenStore>>;
type Data = Record<string, Row[]>;
type Outcome = 'restores' | 'refused' | 'either';

interface Mutation {
  name: string;
  bytes: Uint8Array;
  expect: Outcome;
  /** The refusal's text, when the mutation decides it. */
  message?: RegExp;
}

const utf8 = (text: string) => new TextEncoder().encode(text);

async function tableRows(): Promise<Data> {
  const tables: Data = {};
  for (const table of BACKUP_TABLES) tables[table] = await select(`SELECT * FROM ${table} ORDER BY rowid`);
  return tables;
}

const fingerprint = (data: Data) => createHash('sha256').update(JSON.stringify(data)).digest('hex');

async function foreignKeys(): Promise<number> {
  return (await select<{ foreign_keys: number }>('PRAGMA foreign_keys'))[0].foreign_keys;
}

/** A value as the database keeps it after binding and the column's affinity, compared loosely. */
function sameStored(sent: unknown, stored: unknown): boolean {
  if (sent === stored) return true;
  if (typeof sent === 'number' && typeof stored === 'number') return Object.is(sent + 0, stored + 0);
  // A number bound into a text column is kept as SQLite writes a REAL: 15 significant digits.
  if (typeof sent === 'number' && typeof stored === 'string') return Number(stored) === Number(sent.toPrecision(15));
  if (typeof sent === 'string' && typeof stored === 'number') return sent.trim() !== '' && Number(sent) === stored;
  if (typeof sent === 'boolean') return stored === String(sent);
  if (typeof sent === 'object' && sent !== null && typeof stored === 'string') {
    try {
      return JSON.stringify(JSON.parse(stored)) === JSON.stringify(sent);
    } catch {
      return false;
    }
  }
  return false;
}

/** The tables hold exactly the file's rows: each member's value, defaults for the members left out. */
function expectTablesToMatchFile(tables: Data, data: unknown) {
  const file = (typeof data === 'object' && data !== null ? data : {}) as Record<string, unknown>;
  for (const table of BACKUP_TABLES) {
    const rows = ((Array.isArray(file[table]) ? file[table] : []) as Row[]).filter((row) => Object.keys(row).length > 0);
    const stored = tables[table];
    expect(stored.length, `rows of ${table}`).toBe(rows.length);
    const keyOf = table === 'settings' ? 'key' : 'id';
    const byKey = new Map(stored.map((row) => [String(row[keyOf]), row]));
    const unkeyed = stored.filter(
      (row) => !rows.some((sent) => sent[keyOf] !== undefined && sent[keyOf] !== null && sameStored(sent[keyOf], row[keyOf])),
    );
    let nextUnkeyed = 0;
    for (const sent of rows) {
      const hasKey = sent[keyOf] !== undefined && sent[keyOf] !== null;
      const row = hasKey
        ? (byKey.get(String(sent[keyOf])) ?? stored.find((r) => sameStored(sent[keyOf], r[keyOf])))
        : unkeyed[nextUnkeyed++];
      expect(row, `${table} row ${JSON.stringify(sent).slice(0, 120)}`).toBeDefined();
      for (const [column, value] of Object.entries(sent)) {
        if (column === keyOf && !hasKey) continue;
        const ok = sameStored(value, row![column]);
        if (!ok)
          expect.fail(
            `${table}.${column}: file ${JSON.stringify(value)?.slice(0, 80)}, stored ${JSON.stringify(row![column])?.slice(0, 80)}`,
          );
      }
    }
  }
}

// ---- the mutator

const TEXT_COLUMNS: Record<string, string[]> = {
  projects: ['name', 'description'],
  family_members: ['name', 'role', 'phone'],
  banks: ['name'],
  bank_accounts: ['holder'],
  income_sources: ['label', 'note'],
  budget_items: ['category', 'note'],
  budget_details: ['label'],
  actual_expenses: ['label', 'note'],
  expense_details: ['label'],
  bank_transactions: ['description'],
  debts: ['person', 'note'],
  savings_goals: ['name'],
  settings: ['value'],
};
const NON_NULL: Record<string, string[]> = {
  projects: ['name', 'color', 'archived', 'created_at'],
  family_members: ['project_id', 'name', 'role'],
  accounts: ['project_id', 'name', 'type'],
  banks: ['project_id', 'name', 'institution_type'],
  bank_accounts: ['bank_id', 'account_number', 'opening_balance'],
  income_sources: ['project_id', 'date', 'source_type', 'label', 'amount'],
  budget_items: ['project_id', 'month', 'category', 'nature', 'planned_amount', 'alert_percent'],
  budget_details: ['budget_id', 'label', 'planned_amount', 'position'],
  actual_expenses: ['project_id', 'date', 'nature', 'label', 'amount'],
  expense_details: ['expense_id', 'label', 'amount'],
  bank_transactions: ['bank_account_id', 'date', 'type', 'amount'],
  debts: ['project_id', 'direction', 'person', 'total_amount'],
  savings_goals: ['project_id', 'name', 'target_amount'],
  settings: ['value'],
};
const REFERENCES: [string, string][] = [
  ['family_members', 'project_id'],
  ['banks', 'project_id'],
  ['bank_accounts', 'bank_id'],
  ['income_sources', 'project_id'],
  ['budget_items', 'project_id'],
  ['budget_items', 'savings_account_id'],
  ['budget_details', 'budget_id'],
  ['actual_expenses', 'budget_id'],
  ['actual_expenses', 'bank_account_id'],
  ['actual_expenses', 'member_id'],
  ['expense_details', 'expense_id'],
  ['bank_transactions', 'bank_account_id'],
  ['bank_transactions', 'linked_expense_id'],
  ['transactions', 'account_id'],
  ['transactions', 'category_id'],
  ['budgets', 'category_id'],
  ['recurring_transactions', 'account_id'],
  ['debts', 'project_id'],
  ['savings_goals', 'project_id'],
];
const AMOUNTS: [string, string][] = [
  ['income_sources', 'amount'],
  ['actual_expenses', 'amount'],
  ['expense_details', 'amount'],
  ['bank_transactions', 'amount'],
  ['budget_items', 'planned_amount'],
  ['budget_details', 'planned_amount'],
  ['bank_accounts', 'opening_balance'],
  ['transactions', 'amount'],
  ['budgets', 'planned_amount'],
  ['recurring_transactions', 'amount'],
  ['debts', 'total_amount'],
  ['savings_goals', 'target_amount'],
];
const ODD_VALUES: unknown[] = [
  'texte',
  '',
  '12',
  ' 7 ',
  1.5,
  -1,
  0,
  true,
  false,
  null,
  {},
  [],
  { a: [1, 2] },
  [1, 'a', null],
  1e308,
  -1e308,
  2 ** 63,
  2 ** 64,
  -0,
  5e-324,
  // eslint-disable-next-line no-loss-of-precision -- an integer no double holds, on purpose
  9007199254740993,
  '2025-13-45',
  '\u0000',
  'é’…🌾',
];

const anyRow = (data: Data, random: Random, tables: readonly string[] = BACKUP_TABLES) => {
  const filled = tables.filter((table) => data[table]?.length);
  const table = random.pick(filled);
  return { table, row: random.pick(data[table]) };
};

const REFUSED_TEXTS =
  /^(Error: (Fichier illisible : |Fichier non reconnu$|Contenu de sauvegarde invalide : |Colonne inconnue dans la table |Référence introuvable : )|error returned from database: \(code: \d+\) .+|invalid bridge call: .+)/;

type Kind = (reference: BackupDocument, text: string, random: Random) => Omit<Mutation, 'name'> & { what: string };

const withDocument = (reference: BackupDocument, change: (document: BackupDocument) => void) => {
  const copy = structuredClone(reference);
  change(copy);
  return utf8(JSON.stringify(copy, null, 2));
};

const KINDS: Record<string, Kind> = {
  truncated: (_reference, text, random) => {
    const at = random.int(0, text.length - 1);
    return { what: `cut at ${at}`, bytes: utf8(text).slice(0, at), expect: 'refused', message: /^Error: Fichier illisible/ };
  },
  truncatedInsideACharacter: (_reference, text) => {
    const bytes = utf8(text);
    const at = bytes.findIndex((byte) => byte >= 0xc0) + 1;
    return { what: `cut at byte ${at}`, bytes: bytes.slice(0, at), expect: 'refused', message: /^Error: Fichier illisible/ };
  },
  invalidUtf8: (_reference, text, random) => {
    const bytes = utf8(text);
    const bad = random.pick([[0xff], [0xc3, 0x28], [0xed, 0xa0, 0x80], [0xc0, 0xaf], [0xf8, 0x88, 0x80, 0x80, 0x80], [0xe2, 0x82]]);
    // Inside a string value, where a careless reader would keep it as a replacement character.
    const quotes = [...text.matchAll(/: "/g)].map((m) => m.index! + 3);
    const at = new TextEncoder().encode(text.slice(0, random.pick(quotes))).length;
    const out = new Uint8Array([...bytes.slice(0, at), ...bad, ...bytes.slice(at)]);
    return {
      what: `bytes ${bad.map((b) => b.toString(16))} at ${at}`,
      bytes: out,
      expect: 'refused',
      message: /^Error: Fichier illisible/,
    };
  },
  wrongType: (reference, _text, random) => {
    const value = random.pick(ODD_VALUES);
    let where = '';
    const bytes = withDocument(reference, (document) => {
      const { table, row } = anyRow(document.data, random);
      const column = random.pick(Object.keys(row));
      row[column] = value;
      where = `${table}.${column}`;
    });
    return { what: `${where} = ${JSON.stringify(value)}`, bytes, expect: 'either' };
  },
  negativeAmount: (reference, _text, random) => {
    const [table, column] = random.pick(AMOUNTS);
    const amount = -1 - random.int(0, 999_999);
    const bytes = withDocument(reference, (document) => (random.pick(document.data[table])[column] = amount));
    return {
      what: `${table}.${column} = ${amount}`,
      bytes,
      expect: 'refused',
      message: /^error returned from database: \(code: 275\) CHECK constraint failed/,
    };
  },
  nullWhereNotNull: (reference, _text, random) => {
    const table = random.pick(Object.keys(NON_NULL));
    const column = random.pick(NON_NULL[table]);
    const bytes = withDocument(reference, (document) => (random.pick(document.data[table])[column] = null));
    return {
      what: `${table}.${column} = null`,
      bytes,
      expect: 'refused',
      message: /^error returned from database: \(code: 1299\) NOT NULL constraint failed/,
    };
  },
  unknownColumn: (reference, _text, random) => {
    const name = random.pick([
      'colonne_inconnue',
      'amount) VALUES (1); DROP TABLE projects; --',
      '',
      '__proto__',
      'constructor',
      'ID',
      'rowid',
      'Name',
    ]);
    let table = '';
    const bytes = withDocument(reference, (document) => {
      const found = anyRow(document.data, random);
      table = found.table;
      Object.defineProperty(found.row, name, { value: 1, enumerable: true, configurable: true, writable: true });
    });
    return { what: `${table} gets ${JSON.stringify(name)}`, bytes, expect: 'refused', message: /^Error: Colonne inconnue dans la table / };
  },
  unknownTable: (reference, _text, random) => {
    const name = random.pick([
      'migration_ledger',
      'sqlite_sequence',
      'sqlite_master',
      'utilisateurs',
      '__proto__',
      'Projects',
      'projects; DROP TABLE settings',
    ]);
    const bytes = withDocument(reference, (document) =>
      Object.defineProperty(document.data, name, {
        value: [{ id: 1, name: 'intrus' }],
        enumerable: true,
        configurable: true,
        writable: true,
      }),
    );
    return { what: `data.${name}`, bytes, expect: 'restores' };
  },
  missingTable: (reference, _text, random) => {
    const table = random.pick(BACKUP_TABLES);
    const bytes = withDocument(reference, (document) => delete document.data[table]);
    return { what: `no ${table}`, bytes, expect: 'either' };
  },
  danglingReference: (reference, _text, random) => {
    const [table, column] = random.pick(REFERENCES);
    const target = 900 + random.int(0, 99_999);
    const bytes = withDocument(reference, (document) => (random.pick(document.data[table])[column] = target));
    return { what: `${table}.${column} = ${target}`, bytes, expect: 'refused', message: /^Error: Référence introuvable : la table / };
  },
  duplicateId: (reference, _text, random) => {
    let table = '';
    const bytes = withDocument(reference, (document) => {
      const found = anyRow(document.data, random);
      table = found.table;
      document.data[table].push({ ...found.row });
    });
    return {
      what: `a second copy in ${table}`,
      bytes,
      expect: 'refused',
      message: /^error returned from database: \(code: (1555|2067)\) UNIQUE constraint failed/,
    };
  },
  copiedUnderNewId: (reference, _text, random) => {
    let table = '';
    const bytes = withDocument(reference, (document) => {
      const found = anyRow(document.data, random, BACKUP_TABLES.slice(0, 18));
      table = found.table;
      document.data[table].push({ ...found.row, id: 5000 + random.int(0, 999) });
    });
    return { what: `a copy in ${table} under a new id`, bytes, expect: 'either' };
  },
  hugeString: (reference, _text, random) => {
    const table = random.pick(Object.keys(TEXT_COLUMNS));
    const column = random.pick(TEXT_COLUMNS[table]);
    const unit = random.pick(['x', 'é', '’', '🌾', 'a"b\\c\n']);
    const value = unit.repeat(Math.ceil((5 << 20) / unit.length));
    const bytes = withDocument(reference, (document) => (random.pick(document.data[table])[column] = value));
    return { what: `${table}.${column} = 5 MB of ${JSON.stringify(unit)}`, bytes, expect: 'restores' };
  },
  wrongMarker: (reference, _text, random) => {
    const marker = random.pick([
      'kolvanto',
      'KOLVANTO',
      'Kolvanto ',
      ' Kolvanto',
      'Budget',
      '',
      3,
      null,
      ['Kolvanto'],
      { name: 'Kolvanto' },
      undefined,
    ]);
    const bytes = withDocument(reference, (document) => ((document as any).application = marker));
    return { what: `application ${JSON.stringify(marker)}`, bytes, expect: 'refused', message: /^Error: Fichier non reconnu$/ };
  },
  otherVersion: (reference, _text, random) => {
    const version = random.pick([1, 2, 4, 99, '3', null, undefined, -1]);
    const exportedAt = random.pick(['hier', '', null, undefined, 0]);
    const bytes = withDocument(reference, (document) => {
      (document as any).version = version;
      (document as any).exportedAt = exportedAt;
    });
    return { what: `version ${JSON.stringify(version)}, exportedAt ${JSON.stringify(exportedAt)}`, bytes, expect: 'restores' };
  },
  dataOfAnotherType: (reference, _text, random) => {
    const data = random.pick([[], 'données', 5, true, [{ id: 1 }]]);
    const bytes = withDocument(reference, (document) => ((document as any).data = data));
    return { what: `data = ${JSON.stringify(data)}`, bytes, expect: 'refused', message: /^Error: Contenu de sauvegarde invalide/ };
  },
  tableOfAnotherType: (reference, _text, random) => {
    const table = random.pick(BACKUP_TABLES);
    const value = random.pick([{}, { id: 1 }, 'lignes', 7, true]);
    const bytes = withDocument(reference, (document) => ((document.data as any)[table] = value));
    return { what: `${table} = ${JSON.stringify(value)}`, bytes, expect: 'refused', message: /^Error: Contenu de sauvegarde invalide/ };
  },
  rowOfAnotherType: (reference, _text, random) => {
    const table = random.pick(BACKUP_TABLES.filter((name) => reference.data[name].length));
    const value = random.pick([[1, 2], 'ligne', 3, null, true]);
    const bytes = withDocument(
      reference,
      (document) => (document.data[table][random.int(0, document.data[table].length - 1)] = value as any),
    );
    return {
      what: `a row of ${table} = ${JSON.stringify(value)}`,
      bytes,
      expect: 'refused',
      message: /^Error: Contenu de sauvegarde invalide/,
    };
  },
  memberLeftOut: (reference, _text, random) => {
    let where = '';
    const bytes = withDocument(reference, (document) => {
      const { table, row } = anyRow(document.data, random);
      const column = random.pick(Object.keys(row));
      delete row[column];
      where = `${table}.${column}`;
    });
    return { what: `no ${where}`, bytes, expect: 'either' };
  },
  rowsReordered: (reference, _text, random) => {
    const table = random.pick(BACKUP_TABLES.filter((name) => reference.data[name].length > 1));
    const bytes = withDocument(reference, (document) => document.data[table].reverse());
    return { what: `${table} reversed`, bytes, expect: 'restores' };
  },
  nestedValue: (reference, _text, random) => {
    const depth = random.pick([3, 40, 600, 20000]);
    // Written as text: the mutator's own JSON writer would run out of stack at this depth.
    const opening: string[] = [];
    const closing: string[] = [];
    for (let i = 0; i < depth; i++) {
      const array = random.next() < 0.5;
      opening.push(array ? '[' : '{"a":');
      closing.push(array ? ']' : '}');
    }
    const nested = `${opening.join('')}1${closing.reverse().join('')}`;
    let where = '';
    const bytes = withDocument(reference, (document) => {
      const table = random.pick(Object.keys(TEXT_COLUMNS));
      const column = random.pick(TEXT_COLUMNS[table]);
      random.pick(document.data[table])[column] = '\u0001nested';
      where = `${table}.${column}`;
    });
    const text = new TextDecoder().decode(bytes).replace('"\\u0001nested"', nested);
    return { what: `${where} nested ${depth} deep`, bytes: utf8(text), expect: depth > 500 ? 'refused' : 'either' };
  },
  bytesFlipped: (_reference, text, random) => {
    const bytes = utf8(text);
    const flips = 1 + random.int(0, 3);
    for (let i = 0; i < flips; i++) bytes[random.int(0, bytes.length - 1)] ^= 1 << random.int(0, 7);
    return { what: `${flips} bits flipped`, bytes, expect: 'either' };
  },
  charactersSwapped: (_reference, text, random) => {
    const at = random.int(0, text.length - 2);
    const chars = [...text];
    const target = random.pick(['"', ',', '}', ']', '{', '[', ':', '0', '-', 'e', ' ']);
    chars[Math.min(at, chars.length - 1)] = target;
    return { what: `${JSON.stringify(target)} at ${at}`, bytes: utf8(chars.join('')), expect: 'either' };
  },
};

/** Case n: the kinds in turn, each with its own seeded choices. */
function makeMutation(reference: BackupDocument, text: string, n: number): Mutation {
  const kinds = Object.entries(KINDS);
  const [kind, make] = kinds[n % kinds.length];
  const { what, ...made } = make(reference, text, seededRandom(20250307 + n));
  return { name: `#${n} ${kind}: ${what}`, ...made };
}

// ---- the run

describe('restoring mutated backups', () => {
  let store: Store;
  let referenceBytes: Uint8Array;
  let referenceText: string;
  let reference: BackupDocument;
  let referenceTables: Data;
  let referencePrint: string;
  let dirty = false;
  const outcomes: Record<string, number> = {};

  beforeAll(async () => {
    store = await givenStore();
    await givenFullHousehold();
    const { text } = await buildBackup();
    referenceText = text;
    referenceBytes = utf8(text);
    reference = JSON.parse(text);
    referenceTables = await tableRows();
    referencePrint = fingerprint(referenceTables);
    expect(BACKUP_TABLES.every((table) => referenceTables[table].length > 0)).toBe(true);
  }, 60_000);
  afterAll(async () => {
    console.info(`mutated backups: ${JSON.stringify(outcomes)}`);
    await store?.dispose();
  });

  const COUNT = 330;
  // The cases are made from the reference once it exists; vitest needs their names up front.
  it.each(Array.from({ length: COUNT }, (_, n) => n))('mutation %i restores completely or changes nothing', async (n) => {
    if (dirty) {
      await restoreBackup(referenceBytes);
      expect(fingerprint(await tableRows())).toBe(referencePrint);
      dirty = false;
    }
    const mutation = makeMutation(reference, referenceText, n);
    const result = await restoreBackup(mutation.bytes).then(
      () => ({ restored: true as const }),
      (error: unknown) => ({ restored: false as const, message: `Restauration impossible : ${String(error)}` }),
    );
    expect(await foreignKeys(), mutation.name).toBe(1);
    expect(await select('PRAGMA foreign_key_check'), mutation.name).toEqual([]);
    const tables = await tableRows();
    if (result.restored) dirty = fingerprint(tables) !== referencePrint;

    if (result.restored) {
      outcomes.restored = (outcomes.restored ?? 0) + 1;
      expect(mutation.expect, `${mutation.name} was restored`).not.toBe('refused');
      const document = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(mutation.bytes).replace(/^\uFEFF/, ''));
      expectTablesToMatchFile(tables, document.data);
    } else {
      outcomes.refused = (outcomes.refused ?? 0) + 1;
      expect(mutation.expect, `${mutation.name} was refused: ${result.message}`).not.toBe('restores');
      const reason = result.message.slice('Restauration impossible : '.length);
      expect(reason, mutation.name).toMatch(REFUSED_TEXTS);
      if (mutation.message) expect(reason, mutation.name).toMatch(mutation.message);
      expect(fingerprint(tables), `${mutation.name} changed the database`).toBe(referencePrint);
    }
  });

  it('several texts of 5 MB in one table restore in calls the bridge accepts', async () => {
    const document = structuredClone(reference);
    const long = 'Tantara ’…é '.repeat(440_000);
    for (let i = 0; i < 14; i++) document.data.settings.push({ key: `note ${i}`, value: `${i} ${long}` });
    await restoreBackup(utf8(JSON.stringify(document)));
    dirty = true;
    const stored = await select<{ key: string; size: number }>(
      "SELECT key, length(value) size FROM settings WHERE key LIKE 'note %' ORDER BY rowid",
    );
    expect(stored).toHaveLength(14);
    expect(stored.every((row) => row.size > 5_000_000)).toBe(true);
    expect(await foreignKeys()).toBe(1);
  }, 60_000);
});
