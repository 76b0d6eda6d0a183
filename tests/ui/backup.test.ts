import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { execute, httpTransport, listSafetyCopies, select, setTransport, tablesText, type Row } from '../../ui/store/gateway';
import { setClock } from '../../ui/lib/helpers';
import { startupProjects } from '../../ui/shell/startup';
import {
  BACKUP_TABLES,
  backupText,
  buildBackup,
  MAX_ROWS_PER_INSERT,
  MAX_VALUES_PER_INSERT,
  prepareRestore,
  restoreAllTables,
  restoreBackup,
  tableText,
  type BackupDocument,
} from '../../ui/summaries/backup';
import { givenHouseholdInEveryTable, givenSetting } from '../support/household';
import { givenStore } from '../support/webHost';

type Store = Awaited<ReturnType<typeof givenStore>>;

const utf8 = (text: string) => new TextEncoder().encode(text);

/** Every row of every table, in storage order: what "unchanged" means below. */
async function snapshot(): Promise<Record<string, Row[]>> {
  const tables: Record<string, Row[]> = {};
  for (const table of BACKUP_TABLES) tables[table] = await select(`SELECT * FROM ${table} ORDER BY rowid`);
  return tables;
}

async function foreignKeysOn(): Promise<number> {
  return (await select<{ foreign_keys: number }>('PRAGMA foreign_keys'))[0].foreign_keys;
}

/** The schema's own indexes with their text, as a restore must leave them. */
async function declaredIndexes(): Promise<Row[]> {
  return select("SELECT name, tbl_name, sql FROM sqlite_master WHERE type='index' ORDER BY name");
}

async function accountBalances(): Promise<Row[]> {
  return select(
    "SELECT ba.id, ba.opening_balance + COALESCE((SELECT SUM(CASE bt.type WHEN 'deposit' THEN bt.amount ELSE -bt.amount END) FROM bank_transactions bt WHERE bt.bank_account_id=ba.id),0) balance FROM bank_accounts ba ORDER BY ba.id",
  );
}

describe('the backup file', () => {
  // Each case starts from a fresh database of its own, with the project start-up makes.
  let store: Store;
  beforeEach(async () => {
    store = await givenStore();
    await startupProjects();
  });
  afterEach(async () => {
    await store?.dispose();
  });
  afterEach(() => setClock(() => new Date()));

  it('of a fresh database lists every table in order, all but the projects empty', async () => {
    const { text } = await buildBackup();
    const document = JSON.parse(text) as BackupDocument;
    expect(Object.keys(document)).toEqual(['application', 'version', 'exportedAt', 'data']);
    expect(document.application).toBe('Kolvanto');
    expect(document.version).toBe(3);
    expect(document.exportedAt).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    expect(Object.keys(document.data)).toEqual([...BACKUP_TABLES]);
    const filled = Object.entries(document.data).filter(([, rows]) => rows.length);
    expect(filled.map(([table]) => table)).toEqual(['projects']);
    expect(Object.keys(document.data.projects[0])).toEqual(['id', 'name', 'description', 'color', 'archived', 'created_at']);
    expect(text).toContain('\n    "budget_details": [],\n');
  });

  it('is written with two-space indentation, no byte-order mark and no final line break', async () => {
    const { text } = await buildBackup();
    expect(text.startsWith('{\n  "application": "Kolvanto",\n  "version": 3,\n  "exportedAt": "')).toBe(true);
    // eslint-disable-next-line no-regex-spaces -- the file's indentation, as written
    expect(text).toMatch(/\n  "data": \{\n    "projects": \[\n      \{\n        "id": 1,\n        "name": "Budget principal",\n/);
    expect(text.endsWith('\n  }\n}')).toBe(true);
    expect(text.charCodeAt(0)).toBe(0x7b);
  });

  it('writes accented letters and the typographic apostrophe as themselves, and every row with its columns in table order', async () => {
    const { projectId } = await givenHouseholdInEveryTable('L’épargne des Rakoto', { description: 'Économies « maison »\nligne 2' });
    await givenSetting('theme', 'clair');
    const { text } = await buildBackup();
    expect(text).toContain('"name": "L’épargne des Rakoto"');
    expect(text).toContain('"description": "Économies « maison »\\nligne 2"');
    expect(text).not.toMatch(/\\u00|\\u20/);
    const document = JSON.parse(text) as BackupDocument;
    const expense = document.data.actual_expenses.find((row) => row.project_id === projectId)!;
    expect(Object.keys(expense)).toEqual([
      'id',
      'project_id',
      'date',
      'budget_id',
      'nature',
      'label',
      'amount',
      'note',
      'bank_account_id',
      'created_at',
      'member_id',
      'transfer_id',
      'debt_id',
      'goal_id',
    ]);
    expect(Object.keys(document.data.settings[0])).toEqual(['key', 'value']);
  });

  it('is written by the host as the page writes the rows it reads, whatever their values', async () => {
    // A column without affinity keeps every value as it was given.
    await execute('CREATE TABLE odd_values(v)');
    try {
      await execute(
        `INSERT INTO odd_values(v) VALUES (0.1),(1e21),(1.5e-7),(-0.0),(2.0),(-12345678901234.5),(9007199254740993),
         (9223372036854775807),(X'00ff'),(X''),(CAST(X'61ff62' AS TEXT)),(char(1,34,92,10,8232,127)),(NULL),('L’été …')`,
      );
      const rows = await select('SELECT * FROM odd_values');
      const written = await tablesText(['odd_values']);
      expect(typeof written === 'string' ? written : await written.text()).toBe(tableText('odd_values', rows));
    } finally {
      await execute('DROP TABLE odd_values');
    }
  });

  it('is named after today in Madagascar', async () => {
    setClock(() => new Date('2025-01-31T22:30:00Z'));
    expect((await buildBackup()).fileName).toBe('sauvegarde-budget-2025-02-01.json');
  });

  it.each<[string, string, string]>([
    ['quotation mark and backslash', 'a"b\\c', '"a\\"b\\\\c"'],
    ['line break and tab', 'a\nb\tc', '"a\\nb\\tc"'],
    ['other control characters', '\u0001\u001f', '"\\u0001\\u001f"'],
    ['accents, apostrophe, ellipsis and euro', 'Élan’s … €', '"Élan’s … €"'],
    ['line and paragraph separators', '\u2028\u2029', '"\u2028\u2029"'],
    ['delete character', '\u007f', '"\u007f"'],
    ['a character beyond the basic plane', '🌾', '"🌾"'],
    // A lone surrogate half has no UTF-8 form: escaped, it survives the file.
    ['a lone surrogate half', 'a\ud800b', '"a\\ud800b"'],
  ])('escapes only what JSON requires: %s', (_case, value, written) => {
    const text = backupText({ application: 'Kolvanto', version: 3, exportedAt: 'x', data: { settings: [{ key: 'k', value }] } });
    expect(text).toContain(`"value": ${written}\n`);
    expect(JSON.parse(text).data.settings[0].value).toBe(value);
  });
});

describe('restoring a backup', () => {
  let store: Store;
  let backupBytes: Uint8Array;
  let before: Record<string, Row[]>;

  beforeAll(async () => {
    store = await givenStore();
    await startupProjects();
    await givenHouseholdInEveryTable();
    await givenHouseholdInEveryTable('Deuxième foyer');
    await givenSetting('theme', 'clair');
    before = await snapshot();
    backupBytes = utf8((await buildBackup()).text);
  });
  afterAll(async () => {
    await store?.dispose();
  });
  beforeEach(async () => {
    // Every case starts from the household as it was backed up.
    await restoreBackup(backupBytes);
  });

  it('gives back every row with its id, the links and the balances', async () => {
    const balances = await accountBalances();
    await execute('DELETE FROM projects WHERE id=?', [before.projects[1].id]);
    await execute('INSERT INTO projects(name) VALUES(?)', ['Intrus']);
    await execute('UPDATE settings SET value=? WHERE key=?', ['sombre', 'theme']);

    await restoreBackup(backupBytes);

    expect(await snapshot()).toEqual(before);
    expect(await accountBalances()).toEqual(balances);
    expect(await foreignKeysOn()).toBe(1);
    expect(await select('PRAGMA foreign_key_check')).toEqual([]);
  });

  it('leaves every index as the schema declares it, and the database whole', async () => {
    const indexes = await declaredIndexes();
    expect(indexes.length).toBeGreaterThan(20);
    await restoreBackup(backupBytes);
    expect(await declaredIndexes()).toEqual(indexes);
    expect(await select('PRAGMA integrity_check')).toEqual([{ integrity_check: 'ok' }]);
  });

  it('keeps the key counters: a new row gets an id above every id used before', async () => {
    await execute('INSERT INTO projects(name) VALUES(?)', ['Éphémère']);
    const highest = (await select<{ id: number }>('SELECT MAX(id) id FROM projects'))[0].id;
    await restoreBackup(backupBytes);
    const { lastInsertId } = await execute('INSERT INTO projects(name) VALUES(?)', ['Nouveau']);
    expect(lastInsertId).toBeGreaterThan(highest);
  });

  it('is written table by table exactly as the whole document written at once', async () => {
    // An empty table among the full ones.
    await execute('DELETE FROM recurring_transactions');
    await execute('INSERT INTO settings(key,value) VALUES(?,?)', ['guillemets', 'a"b\\c\n\u0001 « é » 🌾']);
    const { text } = await buildBackup();
    const document = JSON.parse(text) as BackupDocument;
    expect(Object.values(document.data).some((rows) => !rows.length)).toBe(true);
    expect(text).toBe(backupText(document));
  });

  it('reads a file that starts with a byte-order mark', async () => {
    await execute('DELETE FROM settings');
    await restoreBackup(new Uint8Array([0xef, 0xbb, 0xbf, ...backupBytes]));
    expect(await snapshot()).toEqual(before);
  });

  const document = () => JSON.parse(new TextDecoder().decode(backupBytes)) as BackupDocument;
  const withData = (change: (data: BackupDocument['data']) => void) => {
    const copy = document();
    change(copy.data);
    return utf8(JSON.stringify(copy));
  };

  it.each<[string, () => Uint8Array, RegExp]>([
    [
      'a marker in another letter case',
      () => utf8(JSON.stringify({ ...document(), application: 'kolvanto' })),
      /^Error: Fichier non reconnu$/,
    ],
    ['another marker', () => utf8(JSON.stringify({ ...document(), application: 'Budget' })), /^Error: Fichier non reconnu$/],
    ['no marker', () => utf8(JSON.stringify({ version: 3, data: document().data })), /^Error: Fichier non reconnu$/],
    ['a JSON array', () => utf8('[1,2]'), /^Error: Fichier non reconnu$/],
    ['text that is not JSON', () => utf8('{"application": "Kolvanto", '), /^Error: Fichier illisible/],
    [
      'a row with a member that is no column',
      () => withData((data) => (data.income_sources[0] = { ...data.income_sources[0], 'amount) VALUES (1); DROP TABLE projects; --': 1 })),
      /^Error: Colonne inconnue dans la table income_sources/,
    ],
    [
      'a row that is not an object',
      () => withData((data) => (data.banks as unknown[]).push('Banque')),
      /^Error: Contenu de sauvegarde invalide : une ligne de banks n’est pas un objet$/,
    ],
    ['a table that is not a list', () => withData((data) => ((data as any).banks = { id: 1 })), /^Error: Contenu de sauvegarde invalide/],
    [
      'a row the database refuses, in the last table',
      () => withData((data) => data.settings.push({ key: 'orphelin', value: null })),
      /^error returned from database: \(code: 1299\)/,
    ],
    [
      'an amount its check refuses',
      () => withData((data) => (data.expense_details[0].amount = -5)),
      /^error returned from database: \(code: 275\)/,
    ],
    [
      'two rows with the same id',
      () => withData((data) => data.budget_details.push({ ...data.budget_details[0] })),
      /^error returned from database: \(code: 1555\)/,
    ],
    [
      'a movement naming an account the file does not hold',
      () => withData((data) => (data.bank_transactions[0].bank_account_id = 999)),
      /^Error: Référence introuvable : la table bank_transactions/,
    ],
    [
      'an id of 2^53, which the page would read back as another',
      () => withData((data) => (data.family_members[1].id = 2 ** 53)),
      /^Error: Contenu de sauvegarde invalide : table family_members, ligne 2, colonne id : 9007199254740992 n’est pas un nombre entier/,
    ],
    [
      'an amount written as text',
      () => withData((data) => (data.income_sources[0].amount = '1000 Ar')),
      /^Error: Contenu de sauvegarde invalide : table income_sources, ligne 1, colonne amount : « 1000 Ar » n’est pas un nombre entier/,
    ],
    [
      'an amount written as true',
      () => withData((data) => (data.expense_details[0].amount = true)),
      /^Error: Contenu de sauvegarde invalide : table expense_details, ligne 1, colonne amount : true n’est pas un nombre entier/,
    ],
    [
      'an amount with a fraction',
      () => withData((data) => (data.income_sources[1].amount = 1500.5)),
      /^Error: Contenu de sauvegarde invalide : table income_sources, ligne 2, colonne amount : 1500.5 n’est pas un nombre entier/,
    ],
    [
      'a date that is no date',
      () => withData((data) => (data.bank_transactions[0].date = 'not a date')),
      /^Error: Contenu de sauvegarde invalide : table bank_transactions, ligne 1, colonne date : « not a date » n’est pas une date du calendrier/,
    ],
    [
      'a day that no calendar has',
      () => withData((data) => (data.income_sources[0].date = '2025-02-29')),
      /^Error: Contenu de sauvegarde invalide : table income_sources, ligne 1, colonne date : « 2025-02-29 » n’est pas une date du calendrier/,
    ],
  ])('refuses %s and leaves the database as it was, foreign keys on, whoever reads the file', async (_case, file, message) => {
    for (const byHost of [true, false]) {
      const failure = await restoreBackup(prepareRestore(file(), byHost)).then(
        () => 'restored',
        (error) => String(error),
      );
      expect(failure, byHost ? 'read by the host' : 'read by the page').toMatch(message);
      expect(await snapshot()).toEqual(before);
      expect(await foreignKeysOn()).toBe(1);
    }
    // The store is usable afterwards, outside any leftover transaction.
    await execute('BEGIN');
    await execute('ROLLBACK');
  });

  it('with an empty project list empties every table; the start-up then makes the first project again', async () => {
    await restoreBackup(utf8(JSON.stringify({ application: 'Kolvanto', version: 1, data: { projects: [] } })));
    const now = await snapshot();
    expect(Object.values(now).every((rows) => rows.length === 0)).toBe(true);
    await startupProjects();
    expect(await select('SELECT name, description FROM projects')).toEqual([
      { name: 'Budget principal', description: 'Budget familial général' },
    ]);
  });

  it('fills left-out columns with their defaults and skips rows without members', async () => {
    await restoreAllTables({
      projects: [{ id: 7, name: 'Sans couleur' }, {}, { name: 'Sans id', id: 9, archived: 1 }],
      family_members: [{ id: 3, project_id: 7, name: 'Lova' }],
    });
    expect(await select('SELECT id, name, color, archived FROM projects ORDER BY id')).toEqual([
      { id: 7, name: 'Sans couleur', color: '#0f766e', archived: 0 },
      { id: 9, name: 'Sans id', color: '#0f766e', archived: 1 },
    ]);
    expect(await select('SELECT id, project_id, role FROM family_members')).toEqual([{ id: 3, project_id: 7, role: 'Membre' }]);
  });

  it('restores thousands of rows in several calls and reports its progress up to the whole', async () => {
    const incomes = Array.from({ length: MAX_VALUES_PER_INSERT / 8 + 4321 }, (_, i) => ({
      id: i + 1,
      project_id: 1,
      date: `2024-${String((i % 12) + 1).padStart(2, '0')}-15`,
      source_type: 'monthly_income',
      label: `Revenu ${i}`,
      amount: 1000 + i,
      note: '',
      created_at: '2024-01-01 00:00:00',
    }));
    const steps: [number, number][] = [];
    await restoreAllTables({ projects: [{ id: 1, name: 'Grand livre' }], income_sources: incomes }, (done, total) =>
      steps.push([done, total]),
    );
    expect(await select('SELECT COUNT(*) count, SUM(amount) total FROM income_sources')).toEqual([
      { count: incomes.length, total: incomes.reduce((sum, row) => sum + row.amount, 0) },
    ]);
    expect(steps.length).toBeGreaterThan(3);
    expect(steps.at(-1)).toEqual([incomes.length + 1, incomes.length + 1]);
    expect(steps.every(([done], i) => i === 0 || done > steps[i - 1][0])).toBe(true);
  });

  it('counts rows without a column in its progress, which still ends at its total', async () => {
    const steps: [number, number][] = [];
    await restoreAllTables({ projects: [{ id: 1, name: 'Un' }, {}, {}], family_members: [{}] }, (done, total) => steps.push([done, total]));
    expect(await select('SELECT id, name FROM projects')).toEqual([{ id: 1, name: 'Un' }]);
    expect(steps.at(0)).toEqual([0, 4]);
    expect(steps.at(-1)).toEqual([4, 4]);
    expect(steps.every(([done], i) => i === 0 || done > steps[i - 1][0])).toBe(true);
  });

  it.each([
    ['the page', 'db_execute', false],
    ['the host', 'db_execute_staged', true],
  ])(
    'writes its calls in the order it made them when a later one reaches the host first, the file read by %s',
    async (_reader, command, byHost) => {
      // The first call of incomes (the project's row is call 0) is held back until the second has
      // been sent, on another connection.
      const http = httpTransport(store.host.origin, store.host.key);
      const sent: number[] = [];
      let secondSent: () => void = () => undefined;
      const second = new Promise<void>((resolve) => (secondSent = resolve));
      setTransport(async (cmd, args) => {
        if (byHost && cmd === 'db_execute') throw new Error('rows sent by the page');
        if (cmd === command && typeof args.seq === 'number') {
          sent.push(args.seq);
          if (args.seq === 2) secondSent();
          if (args.seq === 1) await second;
        }
        return http(cmd, args);
      });
      // Without their ids, the rows are numbered by the database in the order they are written.
      const incomes = Array.from({ length: 2 * MAX_ROWS_PER_INSERT + 10 }, (_, i) => ({
        project_id: 1,
        date: '2024-03-15',
        source_type: 'monthly_income',
        label: `Revenu ${i}`,
        amount: 1000 + i,
      }));
      const file = utf8(
        JSON.stringify({ application: 'Kolvanto', data: { projects: [{ id: 1, name: 'Grand livre' }], income_sources: incomes } }),
      );
      const steps: [number, number][] = [];
      await restoreBackup(prepareRestore(file, byHost), (done, total) => steps.push([done, total]));
      setTransport(http);
      // The host answers a call or two past the last of a file it reads with nothing to write.
      expect(sent.slice(0, 4)).toEqual([0, 1, 2, 3]);
      expect(byHost || sent.length === 4).toBe(true);
      expect(steps.at(-1)).toEqual([incomes.length + 1, incomes.length + 1]);
      expect(steps.every(([done], i) => i === 0 || done > steps[i - 1][0])).toBe(true);
      expect(
        await select(
          "SELECT COUNT(*) count, SUM(label <> 'Revenu ' || (id - (SELECT MIN(id) FROM income_sources))) misplaced FROM income_sources",
        ),
      ).toEqual([{ count: incomes.length, misplaced: 0 }]);
    },
  );

  it('refuses, when the host reads it, a file that names a table twice: its first rows may be written already', async () => {
    const text = new TextDecoder().decode(backupBytes).replace('"settings": [', '"settings": [],\n    "settings": [');
    const failure = await restoreBackup(prepareRestore(utf8(text), true)).then(
      () => 'restored',
      (error) => String(error),
    );
    expect(failure).toBe('Error: Contenu de sauvegarde invalide : « settings » y figure deux fois');
    expect(await snapshot()).toEqual(before);
  });

  it('refuses a bad value found after earlier calls were written, and leaves the database and its indexes as they were', async () => {
    const indexes = await declaredIndexes();
    const incomes = Array.from({ length: MAX_VALUES_PER_INSERT / 4 }, (_, i) => ({
      id: i + 1,
      project_id: 1,
      date: `2024-${String((i % 12) + 1).padStart(2, '0')}-15`,
      source_type: 'monthly_income',
      label: `Revenu ${i}`,
      amount: 1000 + i,
    }));
    incomes[incomes.length - 1].date = '2024-13-01';
    let written = 0;
    const failure = await restoreAllTables({ projects: [{ id: 1, name: 'Grand livre' }], income_sources: incomes }, (done) => {
      written = done;
    }).then(
      () => 'restored',
      (error) => String(error),
    );
    expect(written).toBeGreaterThan(1);
    expect(failure).toMatch(
      new RegExp(`^Error: Contenu de sauvegarde invalide : table income_sources, ligne ${incomes.length}, colonne date : « 2024-13-01 »`),
    );
    expect(await snapshot()).toEqual(before);
    expect(await declaredIndexes()).toEqual(indexes);
    expect(await foreignKeysOn()).toBe(1);
  });

  it.each([
    [
      'text cut short',
      utf8('{"application": "Kolvanto", "data": {"projects": [{"id": 1,'),
      'Error: Fichier illisible : ce n’est pas un document JSON',
    ],
    [
      'bytes that are not UTF-8',
      new Uint8Array([...utf8('{"application": "Kolvanto", "data": {"settings": "'), 0xff, ...utf8('"}}')]),
      'Error: Fichier illisible : ce n’est pas un texte UTF-8 valide',
    ],
    [
      'data that is no object',
      utf8('{"application": "Kolvanto", "data": [1, 2]}'),
      'Error: Contenu de sauvegarde invalide : « data » n’est pas un objet',
    ],
  ])('refuses %s found once the tables were emptied, and leaves the database as it was', async (_case, bytes, message) => {
    const indexes = await declaredIndexes();
    const http = httpTransport(store.host.origin, store.host.key);
    let emptied: () => void = () => undefined;
    const tablesEmptied = new Promise<void>((resolve) => (emptied = resolve));
    setTransport(async (cmd, args) => {
      // Read by the host, the file's refusal comes back once the tables are emptied.
      if (cmd === 'db_stage_document') await tablesEmptied;
      const answer = await http(cmd, args);
      const statements = (args.statements ?? []) as { query: string }[];
      if (cmd === 'db_batch' && args.unit !== undefined && statements.some(({ query }) => query.startsWith('DELETE FROM'))) emptied();
      return answer;
    });
    // A file whose bytes are read only once the host has emptied the tables.
    class SlowFile extends Blob {
      override async arrayBuffer(): Promise<ArrayBuffer> {
        await tablesEmptied;
        return super.arrayBuffer();
      }
    }
    const failure = await restoreBackup(new SlowFile([bytes])).then(
      () => 'restored',
      (error) => String(error),
    );
    expect(failure).toBe(message);
    expect(await snapshot()).toEqual(before);
    expect(await declaredIndexes()).toEqual(indexes);
    expect(await foreignKeysOn()).toBe(1);
    setTransport(http);
  });

  it('refuses a file found bad while the question was on screen without making a safety copy', async () => {
    const copies = await listSafetyCopies();
    const prepared = prepareRestore(utf8('{"application": "Kolvanto", "data": {"projects": [{"id": 1,'));
    await prepared.finished.catch(() => undefined);
    const failure = await restoreBackup(prepared).then(
      () => 'restored',
      (error) => String(error),
    );
    expect(failure).toBe('Error: Fichier illisible : ce n’est pas un document JSON');
    expect(await listSafetyCopies()).toEqual(copies);
    expect(await snapshot()).toEqual(before);
  });

  it('restores a file prepared before the answer, and one still being prepared, alike', async () => {
    const file = utf8((await buildBackup()).text);
    const ready = prepareRestore(file);
    await ready.finished;
    for (const prepared of [ready, prepareRestore(file)]) {
      await execute("UPDATE projects SET name = 'Changé'");
      expect(await restoreBackup(prepared)).toBe(true);
      expect(await snapshot()).toEqual(before);
    }
  });

  it('makes another tab’s writes wait until it ends: a failed restore does not take them with it', async () => {
    const otherTab = httpTransport(store.host.origin, store.host.key);
    const otherWrite = (name: string) =>
      otherTab('db_execute', { db: 'sqlite:budget_familial.db', query: 'INSERT INTO projects(name) VALUES(?)', values: [name] });
    let written: Promise<unknown> | undefined;
    const progress = (done: number) => {
      if (done > 0 && !written) written = otherWrite('Autre onglet');
    };
    const refused = await restoreAllTables(
      {
        projects: [{ id: 1, name: 'Un' }],
        family_members: [
          { id: 1, project_id: 1, name: 'A' },
          { id: 2, project_id: 99, name: 'B' },
        ],
      },
      progress,
    ).then(
      () => 'restored',
      (error) => String(error),
    );
    expect(refused).toMatch(/^Error: Référence introuvable : la table family_members/);
    await written;
    const projects = await select('SELECT name FROM projects ORDER BY id');
    expect(projects.map((row) => row.name)).toEqual([...before.projects.map((row) => row.name), 'Autre onglet']);
  });
});

describe('a backup while another tab writes', () => {
  let store: Store;
  beforeAll(async () => {
    store = await givenStore();
    await startupProjects();
    await givenHouseholdInEveryTable();
  });
  afterAll(async () => {
    await store?.dispose();
  });

  it('is one consistent picture that a restore accepts', async () => {
    const otherTab = httpTransport(store.host.origin, store.host.key);
    const call = (query: string, values: unknown[]) => otherTab('db_execute', { db: 'sqlite:budget_familial.db', query, values });
    let writes: Promise<void> | undefined;
    // Once the projects are read, another tab adds a project and its member before the page
    // reads the members.
    const page = httpTransport(store.host.origin, store.host.key);
    setTransport(async (cmd, args) => {
      const answer = await page(cmd, args);
      if (!writes && args.query === 'SELECT * FROM projects') {
        writes = (async () => {
          const [, project] = (await call('INSERT INTO projects(name) VALUES(?)', ['Onglet'])) as number[];
          await call('INSERT INTO family_members(project_id,name) VALUES(?,?)', [project, 'Membre']);
        })();
        await new Promise((resume) => setTimeout(resume, 300));
      }
      return answer;
    });
    const { text } = await buildBackup();
    await writes;
    const document = JSON.parse(text) as BackupDocument;
    const projects = new Set(document.data.projects.map((row) => row.id));
    expect(document.data.family_members.every((row) => projects.has(row.project_id))).toBe(true);
    await restoreBackup(utf8(text));
  });
});
