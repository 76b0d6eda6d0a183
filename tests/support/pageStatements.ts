// The statements that the pages' data modules send for one representative call each, recorded
// through a gateway that answers without a host. The host's index tests and the benchmarks read
// them from tests/fixtures/page_statements.json, so that they follow the pages' own text: write
// it again with `npx vite-node tools/page_statements.ts` after changing a statement.
import { fileURLToPath } from 'node:url';
import { setTransport, type Statement } from '../../ui/store/gateway';
import { deleteBankAccount, listBankAccounts, listBanks } from '../../ui/ledger/banks';
import { deleteBudget, listBudgets, listCustomCategories } from '../../ui/ledger/budgets';
import { deleteExpense, listExpenses, saveExpense } from '../../ui/ledger/expenses';
import { deleteIncome, listIncomes, monthAvailability } from '../../ui/ledger/income';
import { listMembers } from '../../ui/ledger/members';
import { listBankMovements } from '../../ui/ledger/movements';
import { listGoals } from '../../ui/goals/goals';
import { listLoans, loanTotals } from '../../ui/loans/loans';
import { listRecurring, pendingRecurring } from '../../ui/recurring/recurring';
import { listTransfers } from '../../ui/transfers/transfers';
import { periodSummary } from '../../ui/summaries/dashboard';
import { exportedOperations, periodBudgetLines, periodMemberLines, periodOperations } from '../../ui/summaries/report';
import { yearTrends } from '../../ui/trends/trends';

export const PAGE_STATEMENTS_FILE = fileURLToPath(new URL('../fixtures/page_statements.json', import.meta.url));

/** One statement as the page sent it, under the name of the data operation that sent it. */
export interface RecordedStatement {
  call: string;
  query: string;
  values: unknown[];
}

const PROJECT = 1;
const MONTH = '2025-03';
const FROM = '2025-01-01';
const TO = '2025-12-31';

/** A representative call of each page operation whose statements the host's indexes serve. */
const CALLS: [string, () => Promise<unknown>][] = [
  ['listExpenses', () => listExpenses(PROJECT, MONTH, 'riz')],
  [
    'saveExpense',
    // A saving changed: its deposit and lines are replaced.
    () =>
      saveExpense({
        id: 7,
        projectId: PROJECT,
        date: '2025-03-14',
        budgetId: 3,
        nature: 'saving',
        label: 'Épargne',
        amount: 50000,
        note: '',
        bankAccountId: 1,
        memberId: null,
        details: [{ label: 'Livret', amount: 50000 }],
      }),
  ],
  ['deleteExpense', () => deleteExpense(7)],
  ['listIncomes', () => listIncomes(PROJECT, MONTH, 'salaire')],
  ['monthAvailability', () => monthAvailability(PROJECT, MONTH)],
  ['deleteIncome', () => deleteIncome(7)],
  ['listBudgets', () => listBudgets(PROJECT, MONTH)],
  ['listCustomCategories', () => listCustomCategories(PROJECT)],
  ['deleteBudget', () => deleteBudget(7)],
  ['listBanks', () => listBanks(PROJECT)],
  ['listBankAccounts', () => listBankAccounts(PROJECT)],
  ['deleteBankAccount', () => deleteBankAccount(2)],
  ['listBankMovements', () => listBankMovements(PROJECT, '2025-03-01', '2025-03-31', null)],
  ['listMembers', () => listMembers(PROJECT)],
  ['listRecurring', () => listRecurring(PROJECT)],
  ['pendingRecurring', () => pendingRecurring(PROJECT, MONTH)],
  ['listTransfers', () => listTransfers(PROJECT, '2025-03-01', '2025-03-31')],
  ['listLoans', () => listLoans(PROJECT)],
  ['loanTotals', () => loanTotals(PROJECT)],
  ['listGoals', () => listGoals(PROJECT)],
  ['periodSummary', () => periodSummary(PROJECT, '2025-03-01', '2025-03-31')],
  ['yearTrends', () => yearTrends(PROJECT, 2025)],
  ['periodOperations', () => periodOperations(PROJECT, FROM, TO)],
  ['periodBudgetLines', () => periodBudgetLines(PROJECT, FROM, TO)],
  ['periodMemberLines', () => periodMemberLines(PROJECT, FROM, TO)],
  ['exportedOperations', () => exportedOperations(PROJECT, FROM, TO)],
];

/** Runs every call against a gateway that notes each statement and answers with no rows. */
export async function recordPageStatements(): Promise<RecordedStatement[]> {
  const recorded: RecordedStatement[] = [];
  let call = '';
  setTransport(async (cmd, args) => {
    const statements = (cmd === 'db_batch' ? args.statements : [args]) as Statement[];
    for (const { query, values } of statements) if (query) recorded.push({ call, query, values: values ?? [] });
    if (cmd === 'db_load') return 'recording';
    if (cmd === 'db_select') return [];
    if (cmd === 'db_execute') return [1, 1];
    if (cmd === 'db_batch') return statements.map(() => ({ rows: [], rowsAffected: 1, lastInsertId: 1 }));
    throw `no host behind the recording gateway for ${cmd}`;
  });
  for (const [name, run] of CALLS) {
    call = name;
    await run();
  }
  return recorded;
}

/** One statement a line, so that a change shows as the lines of the statements it touched. */
export function pageStatementsText(statements: RecordedStatement[]): string {
  return `[\n${statements.map((statement) => `  ${JSON.stringify(statement)}`).join(',\n')}\n]\n`;
}
