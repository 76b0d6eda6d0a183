// The host's index tests and the benchmarks read the pages' statements from a fixture: it must be
// what the data modules send today, or those tests would judge statements that no page sends.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { PAGE_STATEMENTS_FILE, pageStatementsText, recordPageStatements } from '../support/pageStatements';

describe('the fixture of the pages’ statements', () => {
  it('is what the data modules send (else: npx vite-node tools/page_statements.ts)', async () => {
    const current = pageStatementsText(await recordPageStatements());
    expect(readFileSync(PAGE_STATEMENTS_FILE, 'utf8')).toBe(current);
  });

  it('names each call by the operation that sent it, with its sample values', async () => {
    const statements = await recordPageStatements();
    const saved = statements.filter(({ call }) => call === 'saveExpense');
    expect(saved[0]).toEqual({ call: 'saveExpense', query: 'DELETE FROM bank_transactions WHERE linked_expense_id=?', values: [7] });
    expect(new Set(statements.map(({ call }) => call)).size).toBeGreaterThan(20);
  });
});
