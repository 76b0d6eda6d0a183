import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execute } from '../../ui/store/gateway';
import { periodOperations, reportFileName, type PeriodOperation } from '../../ui/summaries/report';
import { givenProject } from '../support/household';
import { givenStore } from '../support/webHost';

describe('periodOperations on a real store', () => {
  let store: Awaited<ReturnType<typeof givenStore>>;
  let projectId: number;

  // Explicit ids, so that the order of I-9, I-10 and I-1 on one date can be seen.
  const income = (id: number, date: string, amount: number, label = `Revenu ${id}`, note = '') =>
    execute('INSERT INTO income_sources(id,project_id,date,source_type,label,amount,note) VALUES(?,?,?,?,?,?,?)', [
      id,
      projectId,
      date,
      'monthly_income',
      label,
      amount,
      note,
    ]);
  const expense = (id: number, date: string, amount: number, label = `Dépense ${id}`, note = '') =>
    execute('INSERT INTO actual_expenses(id,project_id,date,nature,label,amount,note) VALUES(?,?,?,?,?,?,?)', [
      id,
      projectId,
      date,
      'expense',
      label,
      amount,
      note,
    ]);

  beforeAll(async () => {
    store = await givenStore();
    projectId = await givenProject('Famille Rakoto');
    await income(2, '2025-03-01', 1500000, 'Salaire', 'Premier jour');
    await income(1, '2025-03-15', 10000);
    await income(9, '2025-03-15', 90000);
    await income(10, '2025-03-15', 100000);
    await expense(5, '2025-03-15', 25000, 'Riz');
    await expense(3, '2025-03-31', 60000, 'Jirama', 'Facture d’électricité');
    await income(20, '2025-02-28', 7000, 'Avant');
    await expense(21, '2025-04-01', 8000, 'Après');
    const other = await givenProject('Voisins');
    await execute('INSERT INTO income_sources(project_id,date,label,amount) VALUES(?,?,?,?)', [other, '2025-03-10', 'Autre projet', 5000]);
  });
  afterAll(async () => {
    await store?.dispose();
  });

  const ids = (operations: PeriodOperation[]) => operations.map((operation) => operation.id);

  it('lists both ends of the range, newest first, incomes before expenses on one date, ids compared as text', async () => {
    expect(ids(await periodOperations(projectId, '2025-03-01', '2025-03-31'))).toEqual(['E-3', 'I-9', 'I-10', 'I-1', 'E-5', 'I-2']);
  });

  it('gives each line its date, label, kind, whole amount and note', async () => {
    const operations = await periodOperations(projectId, '2025-03-01', '2025-03-31');
    expect(operations[0]).toEqual({
      id: 'E-3',
      date: '2025-03-31',
      label: 'Jirama',
      kind: 'Dépense',
      amount: 60000,
      note: 'Facture d’électricité',
    });
    expect(operations.at(-1)).toEqual({
      id: 'I-2',
      date: '2025-03-01',
      label: 'Salaire',
      kind: 'Revenu',
      amount: 1500000,
      note: 'Premier jour',
    });
    expect(operations[1].note).toBe('');
  });

  it.each<[string, string, string, string[]]>([
    ['a single day', '2025-03-15', '2025-03-15', ['I-9', 'I-10', 'I-1', 'E-5']],
    ['the day before the month', '2025-02-28', '2025-02-28', ['I-20']],
    ['a range whose start is after its end', '2025-03-31', '2025-03-01', []],
    ['an emptied start date, which reaches back to the first record', '', '2025-03-01', ['I-2', 'I-20']],
    ['a range with nothing in it', '2024-01-01', '2024-12-31', []],
  ])('%s', async (_case, from, to, expected) => {
    expect(ids(await periodOperations(projectId, from, to))).toEqual(expected);
  });
});

describe('reportFileName', () => {
  it.each([
    ['2025-03-01', '2025-03-31', 'rapport-budget-2025-03-01-2025-03-31.pdf'],
    ['', '2025-03-31', 'rapport-budget--2025-03-31.pdf'],
  ])('%j to %j is saved as %s', (from, to, name) => {
    expect(reportFileName(from, to)).toBe(name);
  });
});
