import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execute } from '../../ui/store/gateway';
import { exportedOperations } from '../../ui/summaries/report';
import { csvField, csvFileName, guardFormula, operationsCsv } from '../../ui/summaries/reportCsv';
import { givenAccount, givenBudget, givenExpense, givenIncome, givenMember, givenProject } from '../support/household';
import { givenStore } from '../support/webHost';

/**
 * Reads a CSV as a spreadsheet does on a French machine: ";" between fields, a field in quotes
 * may hold ";", line ends and doubled quotes. Written apart from the writer, to catch its faults.
 */
function readCsv(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const char = text[i];
    if (quoted) {
      if (char === '"' && text[i + 1] === '"') {
        field += '"';
        i++;
      } else if (char === '"') quoted = false;
      else field += char;
    } else if (char === '"' && field === '') quoted = true;
    else if (char === ';') {
      row.push(field);
      field = '';
    } else if (char === '\r' && text[i + 1] === '\n') {
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
      i++;
    } else if (char === '\n' || char === '\r') throw new Error(`bare line end at ${i}`);
    else field += char;
  }
  if (field !== '' || row.length) throw new Error('last line not ended by CR LF');
  return rows;
}

describe('fields', () => {
  it.each([
    ['Riz', 'Riz'],
    ['Riz; huile', '"Riz; huile"'],
    ['Le "gros" sac', '"Le ""gros"" sac"'],
    ['deux\nlignes', '"deux\nlignes"'],
    ['retour\r', '"retour\r"'],
    ['', ''],
    ['Épargne – “BOA”', 'Épargne – “BOA”'],
  ])('%j is written %j', (text, written) => {
    expect(csvField(text)).toBe(written);
  });

  it.each([
    ['=SOMME(A1:A9)', "'=SOMME(A1:A9)"],
    ['+261 34 00 000 00', "'+261 34 00 000 00"],
    ['-5 kg de riz', "'-5 kg de riz"],
    ['@mvola', "'@mvola"],
    ['\t=1+1', "'\t=1+1"],
    ['Riz = 2 sacs', 'Riz = 2 sacs'],
    ['5 kg', '5 kg'],
    ['', ''],
  ])('a typed %j is kept as a text: %j', (text, guarded) => {
    expect(guardFormula(text)).toBe(guarded);
  });

  it('the file name carries both dates', () => {
    expect(csvFileName('2025-03-01', '2025-03-31')).toBe('operations-2025-03-01-2025-03-31.csv');
  });

  it('an empty range still gives the byte-order mark and the headings', () => {
    expect(operationsCsv([])).toBe('\uFEFFDate;Type;Libellé;Catégorie ou source;Membre;Compte;Montant\r\n');
  });
});

describe('the export of a range, read back', () => {
  let store: Awaited<ReturnType<typeof givenStore>>;
  beforeAll(async () => {
    store = await givenStore();
  });
  afterAll(async () => {
    await store?.dispose();
  });

  it('holds every operation of the range, field by field, in the report order', async () => {
    const projectId = await givenProject();
    const { accountId } = await givenAccount({ projectId, bankName: 'BOA', number: '00123' });
    const rasoa = await givenMember({ projectId, name: 'Rasoa; "Maman"' });
    const food = await givenBudget({ projectId, month: '2025-03', category: 'Alimentation' });
    await givenIncome({ projectId, date: '2025-03-31', amount: 1250000, label: 'Salaire\nmars' });
    const withdrawal = await givenIncome({ projectId, date: '2025-03-15', amount: 40000, label: 'Retrait', sourceType: 'bank_withdrawal' });
    await execute(
      "INSERT INTO bank_transactions(bank_account_id,date,type,amount,linked_income_id) VALUES(?,'2025-03-15','withdrawal',40000,?)",
      [accountId, withdrawal],
    );
    await givenExpense({ projectId, date: '2025-03-15', amount: 35500, label: '=HYPERLINK("x")', budgetId: food, memberId: rasoa });
    await givenExpense({
      projectId,
      date: '2025-03-01',
      amount: 200000,
      label: 'Épargne; mars',
      nature: 'saving',
      bankAccountId: accountId,
    });
    await givenExpense({ projectId, date: '2025-03-01', amount: 1500, label: '-5 kg riz' });
    // Outside the range or the project.
    await givenExpense({ projectId, date: '2025-04-01', amount: 9, label: 'Avril' });
    await givenExpense({ projectId: await givenProject(), date: '2025-03-10', amount: 9, label: 'Autre projet' });

    const text = operationsCsv(await exportedOperations(projectId, '2025-03-01', '2025-03-31'));
    const bytes = new TextEncoder().encode(text);
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    const decoded = new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes);
    expect(decoded.startsWith('\uFEFF')).toBe(true);

    expect(readCsv(decoded.slice(1))).toEqual([
      ['Date', 'Type', 'Libellé', 'Catégorie ou source', 'Membre', 'Compte', 'Montant'],
      ['31/03/2025', 'Revenu', 'Salaire\nmars', 'Revenu mensuel', '', '', '1250000'],
      ['15/03/2025', 'Revenu', 'Retrait', 'Retrait bancaire', '', 'BOA 00123', '40000'],
      ['15/03/2025', 'Dépense', '\'=HYPERLINK("x")', 'Alimentation', 'Rasoa; "Maman"', '', '35500'],
      ['01/03/2025', 'Dépense', "'-5 kg riz", '', '', '', '1500'],
      ['01/03/2025', 'Dépense', 'Épargne; mars', '', '', 'BOA 00123', '200000'],
    ]);
  });
});
