import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  cancelReads,
  exclusive,
  execute,
  insertedId,
  openStore,
  READ_CANCELLED,
  readTogether,
  readWithLoad,
  RowsText,
  select,
  setTransport,
  transaction,
  writeThenRead,
  type Transport,
} from '../../ui/store/gateway';
import { givenStore } from '../support/webHost';

type Store = Awaited<ReturnType<typeof givenStore>>;

const failure = (promise: Promise<unknown>) =>
  promise.then(
    () => {
      throw new Error('expected a refusal');
    },
    (reason: unknown) => reason,
  );

async function givenProject(name = 'Maison'): Promise<number> {
  return (await execute('INSERT INTO projects(name,description) VALUES(?,?)', [name, ''])).lastInsertId;
}

describe('a select before anything else', () => {
  let store: Store;
  beforeAll(async () => {
    store = await givenStore();
  });
  afterAll(() => store.dispose());

  it('opens, creates and migrates the database, then answers', async () => {
    const rows = await select('SELECT COUNT(*) count FROM projects');
    expect(rows).toEqual([{ count: 0 }]);
    const ledger = await select('SELECT version FROM migration_ledger ORDER BY version');
    expect(ledger.map((row) => row.version)).toEqual([1, 2, 3, 4]);
    expect(existsSync(join(store.host.configHome, 'mg.kolvanto.Kolvanto', 'budget_familial.db'))).toBe(true);
  });
});

describe('the store gateway against kolvanto-web', () => {
  let store: Store;
  let projectId: number;
  beforeAll(async () => {
    store = await givenStore();
    await openStore();
    projectId = await givenProject();
  });
  afterAll(() => store.dispose());

  it('answers a count over no rows as the number 0', async () => {
    const emptyProject = await givenProject('Vide');
    expect(await select('SELECT COUNT(*) count FROM banks WHERE project_id = ?', [emptyProject])).toEqual([{ count: 0 }]);
  });

  it('answers an empty result as an empty array', async () => {
    const emptyProject = await givenProject('Vide');
    expect(await select('SELECT * FROM banks WHERE project_id = ?', [emptyProject])).toEqual([]);
  });

  it.each<[string, unknown, unknown]>([
    ['null', null, null],
    ['a string', 'Loyer — été', 'Loyer — été'],
    ['an integer', 1500, 1500],
    ['a negative integer', -42, -42],
    ['a fraction', 2.5, 2.5],
    ['true', true, 'true'],
    ['false', false, 'false'],
    ['an array', [1, 'a'], '[1,"a"]'],
    ['an object', { a: 1 }, '{"a":1}'],
  ])('binds %s and reads it back', async (_name, value, expected) => {
    const [row] = await select('SELECT ? AS value', [value]);
    expect(row.value).toEqual(expected);
  });

  it('stores a whole number bound into an INTEGER column as an integer, and 2.5 as a real', async () => {
    const whole = await execute('INSERT INTO family_members(project_id,name,active) VALUES(?,?,?)', [projectId, 'Rivo', 1]);
    const half = await execute('INSERT INTO family_members(project_id,name,active) VALUES(?,?,?)', [projectId, 'Hery', 2.5]);
    const rows = await select('SELECT active, typeof(active) kind FROM family_members WHERE id IN (?,?) ORDER BY id', [
      whole.lastInsertId,
      half.lastInsertId,
    ]);
    expect(rows).toEqual([
      { active: 1, kind: 'integer' },
      { active: 2.5, kind: 'real' },
    ]);
  });

  it('writes a number bound into a TEXT column as its text form', async () => {
    const [row] = await select('SELECT CAST(? AS TEXT) AS text', [5]);
    expect(row.text).toBe('5.0');
  });

  it('finds an integer id by a bound number', async () => {
    expect(await select('SELECT name FROM projects WHERE id = ?', [projectId])).toEqual([{ name: 'Maison' }]);
  });

  it('reads a BLOB as an array of bytes', async () => {
    const [row] = await select("SELECT x'00ff10' AS bytes, zeroblob(0) AS none");
    expect(row.bytes).toEqual([0, 255, 16]);
    expect(row.none).toEqual([]);
  });

  it('reads integers exactly up to 2 to the 53rd', async () => {
    const [row] = await select('SELECT 9007199254740992 AS big, 12345678901 AS amount');
    expect(row).toEqual({ big: 2 ** 53, amount: 12345678901 });
  });

  it('answers an INSERT with one row and its id, and an UPDATE keeps that id', async () => {
    const inserted = await execute('INSERT INTO projects(name,description) VALUES(?,?)', ['Vacances', '']);
    const [row] = await select('SELECT MAX(id) id FROM projects');
    expect(inserted).toEqual({ rowsAffected: 1, lastInsertId: row.id });
    const updated = await execute('UPDATE projects SET description = ? WHERE id = ?', ['Été', inserted.lastInsertId]);
    expect(updated).toEqual({ rowsAffected: 1, lastInsertId: inserted.lastInsertId });
  });

  it('counts the rows an UPDATE changed', async () => {
    await givenProject('Un');
    await givenProject('Deux');
    const result = await execute('UPDATE projects SET color = ? WHERE name IN (?,?)', ['#123456', 'Un', 'Deux']);
    expect(result.rowsAffected).toBe(2);
  });

  it('answers a PRAGMA with no rows changed', async () => {
    expect((await execute('PRAGMA foreign_keys=OFF')).rowsAffected).toBe(0);
    expect((await execute('PRAGMA foreign_keys=ON')).rowsAffected).toBe(0);
  });

  it('keeps the later of two same-named columns, at the place of the first', async () => {
    const [row] = await select("SELECT 1 AS id, 'x' AS name, 2 AS id, 'y' AS other");
    expect(Object.keys(row)).toEqual(['id', 'name', 'other']);
    expect(row).toEqual({ id: 2, name: 'x', other: 'y' });
  });

  it('answers the second table’s id for a join that names id twice', async () => {
    const bank = await execute('INSERT INTO banks(project_id,name) VALUES(?,?)', [await givenProject('Jointure'), 'BNI']);
    await execute('INSERT INTO bank_accounts(bank_id,account_number) VALUES(?,?)', [bank.lastInsertId, '000']);
    // An id of its own, whatever other cases have written: the two ids must differ.
    const account = await execute('INSERT INTO bank_accounts(id,bank_id,account_number) VALUES(?,?,?)', [
      bank.lastInsertId + 1000,
      bank.lastInsertId,
      '001',
    ]);
    expect(account.lastInsertId).not.toBe(bank.lastInsertId);
    const [row] = await select(
      'SELECT b.id, b.name, a.id, a.account_number FROM banks b JOIN bank_accounts a ON a.bank_id = b.id WHERE a.id = ?',
      [account.lastInsertId],
    );
    expect(Object.keys(row)).toEqual(['id', 'name', 'account_number']);
    expect(row.id).toBe(account.lastInsertId);
  });

  it.each<[string, () => Promise<unknown>, string]>([
    [
      'a CHECK refusal',
      () => execute('INSERT INTO income_sources(project_id,date,label,amount) VALUES(?,?,?,?)', [projectId, '2025-03-01', 'Salaire', 0]),
      'error returned from database: (code: 275) CHECK constraint failed: amount > 0',
    ],
    [
      'a FOREIGN KEY refusal',
      () => execute('INSERT INTO income_sources(project_id,date,label,amount) VALUES(?,?,?,?)', [999999, '2025-03-01', 'Salaire', 10]),
      'error returned from database: (code: 787) FOREIGN KEY constraint failed',
    ],
    [
      'a UNIQUE refusal',
      async () => {
        const owner = await givenProject('Doublon');
        await execute('INSERT INTO banks(project_id,name) VALUES(?,?)', [owner, 'BNI']);
        return execute('INSERT INTO banks(project_id,name) VALUES(?,?)', [owner, 'BNI']);
      },
      'error returned from database: (code: 2067) UNIQUE constraint failed: banks.project_id, banks.name',
    ],
    ['a syntax error', () => select('SELEC 1'), 'error returned from database: (code: 1) near "SELEC": syntax error'],
  ])('reports %s as the host’s text', async (_name, run, text) => {
    expect(await failure(run())).toBe(text);
  });

  it('refuses the deletion of a still-referenced row with code 787', async () => {
    const bank = await execute('INSERT INTO banks(project_id,name) VALUES(?,?)', [projectId, 'Mvola']);
    const account = await execute('INSERT INTO bank_accounts(bank_id,account_number) VALUES(?,?)', [bank.lastInsertId, 'M-1']);
    await execute('INSERT INTO bank_transactions(bank_account_id,date,type,amount) VALUES(?,?,?,?)', [
      account.lastInsertId,
      '2025-03-01',
      'deposit',
      100,
    ]);
    expect(await failure(execute('DELETE FROM bank_accounts WHERE id = ?', [account.lastInsertId]))).toBe(
      'error returned from database: (code: 787) FOREIGN KEY constraint failed',
    );
  });

  it('goes on working after a refused statement, which changed nothing', async () => {
    const before = await select('SELECT COUNT(*) count FROM income_sources');
    await failure(execute('INSERT INTO income_sources(project_id,date,label,amount) VALUES(?,?,?,?)', [projectId, '2025-03-01', 'X', -5]));
    expect(await select('SELECT COUNT(*) count FROM income_sources')).toEqual(before);
    const added = await execute('INSERT INTO income_sources(project_id,date,label,amount) VALUES(?,?,?,?)', [
      projectId,
      '2025-03-01',
      'Salaire',
      800000,
    ]);
    expect(added.rowsAffected).toBe(1);
  });

  it('keeps the order of calls made together', async () => {
    const id = await givenProject('Ordre');
    const [, , rows] = await Promise.all([
      execute('UPDATE projects SET description = ? WHERE id = ?', ['premier', id]),
      execute('UPDATE projects SET description = description || ? WHERE id = ?', [' puis second', id]),
      select('SELECT description FROM projects WHERE id = ?', [id]),
    ]);
    expect(rows).toEqual([{ description: 'premier puis second' }]);
  });

  it('answers each read made together with writes as of its place among them', async () => {
    const id = await givenProject('Suite');
    await execute("UPDATE projects SET description = '' WHERE id = ?", [id]);
    const calls: Promise<unknown>[] = [];
    for (let n = 1; n <= 12; n++) {
      calls.push(execute('UPDATE projects SET description = description || ? WHERE id = ?', [String(n % 10), id]));
      calls.push(select('SELECT description FROM projects WHERE id = ?', [id]));
      calls.push(select('SELECT length(description) n FROM projects WHERE id = ?', [id]));
    }
    const answers = await Promise.all(calls);
    for (let n = 1; n <= 12; n++) {
      const expected = Array.from({ length: n }, (_, i) => String((i + 1) % 10)).join('');
      expect(answers[3 * n - 2]).toEqual([{ description: expected }]);
      expect(answers[3 * n - 1]).toEqual([{ n }]);
    }
  });

  it.each([1_000, 200_000])('carries a call of %i characters of accented text intact', async (length) => {
    const text = 'Épargne ’…'.repeat(length / 10);
    const id = await givenProject('Long');
    await execute('UPDATE projects SET description = ? WHERE id = ?', [text, id]);
    const [row] = await select<{ description: string }>('SELECT description FROM projects WHERE id = ?', [id]);
    expect(row.description).toBe(text);
  });
});

describe('the handle', () => {
  function countingTransport(answers: ((cmd: string) => unknown)[]): { transport: Transport; calls: string[] } {
    const calls: string[] = [];
    return {
      calls,
      transport: async (cmd) => {
        calls.push(cmd);
        const next = answers.shift();
        if (!next) throw 'no more answers';
        return next(cmd);
      },
    };
  }

  it('keeps no handle after a failed load, and the next call loads again', async () => {
    const fake = countingTransport([
      () => {
        throw 'impossible d’ouvrir';
      },
      () => 'sqlite:budget_familial.db',
      () => [{ one: 1 }],
      () => [1, 7],
    ]);
    setTransport(fake.transport);
    expect(await failure(select('SELECT 1 one'))).toBe('impossible d’ouvrir');
    expect(await select('SELECT 1 one')).toEqual([{ one: 1 }]);
    expect(await execute('INSERT …')).toEqual({ rowsAffected: 1, lastInsertId: 7 });
    expect(fake.calls).toEqual(['db_load', 'db_load', 'db_select', 'db_execute']);
  });

  it('loads once for calls made while the first load is pending', async () => {
    const fake = countingTransport([() => 'sqlite:budget_familial.db', () => [], () => []]);
    setTransport(fake.transport);
    await Promise.all([select('SELECT 1'), select('SELECT 2'), openStore()]);
    expect(fake.calls).toEqual(['db_load', 'db_select', 'db_select']);
  });

  it('sends the reads made together as one batch, and each gets its own rows', async () => {
    const fake = countingTransport([() => 'sqlite:budget_familial.db', () => [{ rows: [{ a: 1 }] }, { rows: [{ b: 2 }, { b: 3 }] }]]);
    setTransport(fake.transport);
    const [first, second] = readTogether(() => [select('SELECT 1 a'), select('SELECT b FROM t')]);
    expect(await first).toEqual([{ a: 1 }]);
    expect(await second).toEqual([{ b: 2 }, { b: 3 }]);
    expect(fake.calls).toEqual(['db_load', 'db_batch']);
  });

  it('sends the reads again one by one when their batch fails, so that only the failing one rejects', async () => {
    const fake = countingTransport([
      () => 'sqlite:budget_familial.db',
      () => {
        throw 'no such table: t';
      },
      () => [{ a: 1 }],
      () => {
        throw 'no such table: t';
      },
    ]);
    setTransport(fake.transport);
    const [first, second] = readTogether(() => [select('SELECT 1 a'), select('SELECT b FROM t')]);
    expect(await first).toEqual([{ a: 1 }]);
    expect(await failure(second)).toBe('no such table: t');
    expect(fake.calls).toEqual(['db_load', 'db_batch', 'db_select', 'db_select']);
  });

  it('sends writes and the reads that follow them as one batch, each read getting its own rows', async () => {
    const sent: unknown[] = [];
    const fake = countingTransport([
      () => 'sqlite:budget_familial.db',
      () => [
        { rows: [], rowsAffected: 1, lastInsertId: 7 },
        { rows: [{ a: 1 }], rowsAffected: 0, lastInsertId: 0 },
        { rows: [{ b: 2 }], rowsAffected: 0, lastInsertId: 0 },
      ],
    ]);
    setTransport((cmd, args) => (sent.push(args.statements), fake.transport(cmd, args)));
    const { written, read } = await writeThenRead([{ query: 'INSERT INTO t(a) VALUES(?)', values: [1] }], () =>
      Promise.all([select('SELECT a FROM t'), select('SELECT b FROM u')]),
    );
    expect(written).toEqual([{ rows: [], rowsAffected: 1, lastInsertId: 7 }]);
    expect(read).toEqual([[{ a: 1 }], [{ b: 2 }]]);
    expect(fake.calls).toEqual(['db_load', 'db_batch']);
    expect((sent[1] as { query: string }[]).map(({ query }) => query)).toEqual([
      'INSERT INTO t(a) VALUES(?)',
      'SELECT a FROM t',
      'SELECT b FROM u',
    ]);
  });

  it('rejects with the refusal’s text and reads nothing else when the writes are refused', async () => {
    const fake = countingTransport([
      () => 'sqlite:budget_familial.db',
      () => {
        throw 'FOREIGN KEY constraint failed';
      },
    ]);
    setTransport(fake.transport);
    const reads: Promise<unknown>[] = [];
    const refused = writeThenRead([{ query: 'DELETE FROM t' }], () => {
      const read = select('SELECT a FROM t');
      reads.push(read);
      return read;
    });
    expect(await failure(refused)).toBe('FOREIGN KEY constraint failed');
    expect(await failure(reads[0])).toBe('FOREIGN KEY constraint failed');
    expect(fake.calls).toEqual(['db_load', 'db_batch']);
  });

  /** A transport whose load answers only when told; the calls are listed as they leave. */
  function heldLoad() {
    const calls: string[] = [];
    let answerLoad: (ok: boolean) => void = () => {};
    const load = new Promise<boolean>((done) => (answerLoad = done));
    const transport: Transport = async (cmd, args) => {
      calls.push(cmd);
      if (cmd === 'db_load') {
        if (await load) return 'sqlite:budget_familial.db';
        throw 'base illisible';
      }
      if (!(await load)) throw 'database not loaded';
      return (args.statements as unknown[]).map(() => ({ rows: [{ a: 1 }], rowsAffected: 0, lastInsertId: 0 }));
    };
    return { calls, transport, answerLoad };
  }

  it.each([
    ['answered', true],
    ['refused', false],
  ])('sends reads made together right behind the load, before its answer; load %s', async (_, loads) => {
    const held = heldLoad();
    setTransport(held.transport);
    const reads: Promise<unknown>[] = [];
    const listed = readWithLoad(() =>
      readTogether(() => Promise.all([select('SELECT 1 a'), select('SELECT 2 a')].map((read) => (reads.push(read), read)))),
    );
    await Promise.resolve();
    expect(held.calls).toEqual(['db_load', 'db_batch']);
    held.answerLoad(loads);
    if (loads) {
      expect(await listed).toEqual([[{ a: 1 }], [{ a: 1 }]]);
    } else {
      // The load's own text; its reads fail with it instead of loading again one by one.
      expect(await failure(listed)).toBe('base illisible');
      for (const read of reads) expect(await failure(read)).toBe('database not loaded');
    }
    expect(held.calls).toEqual(['db_load', 'db_batch']);
  });

  it('holds a batch that writes until the load has answered, even made with the reads behind it', async () => {
    const held = heldLoad();
    setTransport(held.transport);
    const done = readWithLoad(() => transaction([{ query: 'INSERT INTO t(a) VALUES(1)' }]));
    await new Promise((next) => setTimeout(next, 10));
    expect(held.calls).toEqual(['db_load']);
    held.answerLoad(true);
    await done;
    expect(held.calls).toEqual(['db_load', 'db_batch']);
  });

  it('turns a thrown Error into its message', async () => {
    setTransport(async () => {
      throw new Error('bridge down');
    });
    expect(await failure(openStore())).toBe('bridge down');
  });
});

describe('a transaction against kolvanto-web', () => {
  let store: Store;
  let projectId: number;
  beforeAll(async () => {
    store = await givenStore();
    projectId = await givenProject();
  });
  afterAll(() => store.dispose());

  const balance = async (account: number) =>
    (
      await select(
        "SELECT COALESCE(SUM(CASE type WHEN 'deposit' THEN amount ELSE -amount END),0) balance FROM bank_transactions WHERE bank_account_id = ?",
        [account],
      )
    )[0].balance;

  it.each([
    ['lists', (rows: unknown[][]) => rows],
    ['their JSON text', (rows: unknown[][]) => new RowsText(JSON.stringify(rows))],
    ['the UTF-8 bytes of that text', (rows: unknown[][]) => new RowsText(new TextEncoder().encode(JSON.stringify(rows)))],
  ])('writes a unit’s rows given as %s, each value as it was', async (given, form) => {
    const names = [`${given} : l’épargne « Noro »`, `${given} : \\ "entre guillemets" \u{1F600}`];
    const written = await exclusive({}, (unit) =>
      unit.executeEach('INSERT INTO family_members(project_id,name) VALUES(?,?)', form(names.map((name) => [projectId, name]))),
    );
    expect(written.rowsAffected).toBe(2);
    expect(await select('SELECT name FROM family_members WHERE name LIKE ? ORDER BY id', [`${given} :%`])).toEqual(
      names.map((name) => ({ name })),
    );
  });

  it('runs its statements in order, later ones using ids inserted by earlier ones, and answers each', async () => {
    const results = await transaction([
      { query: 'INSERT INTO banks(project_id,name) VALUES(?,?)', values: [projectId, 'BOA'] },
      { query: 'INSERT INTO bank_accounts(bank_id,account_number) VALUES(?,?)', values: [insertedId(0), 'Courant'] },
      { query: 'SELECT a.id, b.name FROM bank_accounts a JOIN banks b ON b.id = a.bank_id WHERE a.id = ?', values: [insertedId(1)] },
    ]);
    expect(results.map((result) => result.rowsAffected)).toEqual([1, 1, 0]);
    expect(results[2].rows).toEqual([{ id: results[1].lastInsertId, name: 'BOA' }]);
    expect(results[0].rows).toEqual([]);
  });

  it('leaves everything as before when a middle statement is refused: a saving whose member was deleted', async () => {
    const bank = (await execute('INSERT INTO banks(project_id,name) VALUES(?,?)', [projectId, 'BFV'])).lastInsertId;
    const account = (await execute('INSERT INTO bank_accounts(bank_id,account_number) VALUES(?,?)', [bank, 'Épargne'])).lastInsertId;
    const member = (await execute('INSERT INTO family_members(project_id,name) VALUES(?,?)', [projectId, 'Rabe'])).lastInsertId;
    const [saved] = await transaction([
      {
        query:
          "INSERT INTO actual_expenses(project_id,date,budget_id,nature,label,amount,note,bank_account_id,member_id) VALUES(?,?,NULL,'saving',?,?,'',?,?)",
        values: [projectId, '2025-03-01', 'Épargne', 80000, account, member],
      },
      {
        query: "INSERT INTO bank_transactions(bank_account_id,date,type,amount,linked_expense_id) VALUES(?,?,'deposit',?,?)",
        values: [account, '2025-03-01', 80000, insertedId(0)],
      },
      { query: 'INSERT INTO expense_details(expense_id,label,amount,position) VALUES(?,?,?,?)', values: [insertedId(0), 'Riz', 50000, 0] },
      {
        query: 'INSERT INTO expense_details(expense_id,label,amount,position) VALUES(?,?,?,?)',
        values: [insertedId(0), 'Huile', 30000, 1],
      },
    ]);
    const expense = saved.lastInsertId;
    await execute('DELETE FROM family_members WHERE id = ?', [member]);
    const before = await select(
      'SELECT (SELECT COUNT(*) FROM bank_transactions) movements, (SELECT COUNT(*) FROM expense_details) lines, (SELECT amount FROM actual_expenses WHERE id = ?) amount',
      [expense],
    );

    const refusal = await failure(
      transaction([
        { query: 'DELETE FROM bank_transactions WHERE linked_expense_id = ?', values: [expense] },
        { query: 'DELETE FROM expense_details WHERE expense_id = ?', values: [expense] },
        { query: 'UPDATE actual_expenses SET amount = ?, member_id = ? WHERE id = ?', values: [90000, member, expense] },
        {
          query: "INSERT INTO bank_transactions(bank_account_id,date,type,amount,linked_expense_id) VALUES(?,?,'deposit',?,?)",
          values: [account, '2025-03-01', 90000, expense],
        },
      ]),
    );
    expect(refusal).toBe('error returned from database: (code: 787) FOREIGN KEY constraint failed');
    expect(
      await select(
        'SELECT (SELECT COUNT(*) FROM bank_transactions) movements, (SELECT COUNT(*) FROM expense_details) lines, (SELECT amount FROM actual_expenses WHERE id = ?) amount',
        [expense],
      ),
    ).toEqual(before);
    expect(await balance(account)).toBe(80000);
  });

  it('refuses a placeholder that names no earlier statement, writing nothing', async () => {
    const before = await select('SELECT COUNT(*) count FROM banks');
    const refusal = await failure(
      transaction([
        { query: 'INSERT INTO banks(project_id,name) VALUES(?,?)', values: [projectId, 'Mvola'] },
        { query: 'INSERT INTO bank_accounts(bank_id,account_number) VALUES(?,?)', values: [insertedId(3), 'M-1'] },
      ]),
    );
    expect(refusal).toBe('statement 1: insertedId(3) must name an earlier statement of the same transaction');
    expect(await select('SELECT COUNT(*) count FROM banks')).toEqual(before);
  });

  it('answers reads made together exactly as the same reads one by one, a refused one with its own text', async () => {
    const reads = () => [
      select('SELECT id,name FROM projects ORDER BY id'),
      select('SELECT COUNT(*) count FROM projects WHERE id = ?', [projectId]),
      select('SELECT * FROM nowhere'),
    ];
    const settledAll = (list: Promise<unknown>[]) =>
      Promise.all(list.map((read) => read.catch((reason: unknown) => ({ refused: reason }))));
    const together = await settledAll(readTogether(reads));
    expect(together).toEqual(await settledAll(reads()));
    expect(together[2]).toEqual({ refused: expect.stringContaining('no such table: nowhere') });
  });

  it('answers reads made together as of their place among the writes made with them', async () => {
    const id = await givenProject('Lecture');
    const [, [described, one]] = await Promise.all([
      execute('UPDATE projects SET description = ? WHERE id = ?', ['avant', id]),
      Promise.all(readTogether(() => [select('SELECT description FROM projects WHERE id = ?', [id]), select('SELECT 1 one')])),
      execute('UPDATE projects SET description = ? WHERE id = ?', ['après', id]),
    ]);
    expect(described).toEqual([{ description: 'avant' }]);
    expect(one).toEqual([{ one: 1 }]);
  });

  it('keeps its place among calls made together', async () => {
    const id = await givenProject('Ordre');
    const [, , rows] = await Promise.all([
      execute('UPDATE projects SET description = ? WHERE id = ?', ['un', id]),
      transaction([{ query: 'UPDATE projects SET description = description || ? WHERE id = ?', values: [' deux', id] }]),
      select('SELECT description FROM projects WHERE id = ?', [id]),
    ]);
    expect(rows).toEqual([{ description: 'un deux' }]);
  });
});

describe('reads stopped by their cancel tag, against kolvanto-web', () => {
  let store: Store;
  beforeAll(async () => {
    store = await givenStore();
  });
  afterAll(() => store.dispose());

  // Counts far longer than any test waits: only the cancel ends it.
  const LONG_READ = 'WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<2000000000) SELECT count(*) c FROM n';

  it.each([
    ['one read', () => readTogether(() => [select(LONG_READ)], 'tag-alone'), 'tag-alone'],
    ['reads sent together', () => readTogether(() => [select(LONG_READ), select('SELECT 1 one')], 'tag-together'), 'tag-together'],
  ])('%s: the host stops them, they reject as cancelled, and the next read answers', async (_, reads, tag) => {
    await openStore();
    const stopped = Promise.all(reads().map(failure));
    await new Promise((done) => setTimeout(done, 200));
    cancelReads(tag);
    expect(new Set(await stopped)).toEqual(new Set([READ_CANCELLED]));
    expect(await select('SELECT 2 two')).toEqual([{ two: 2 }]);
  });
});
