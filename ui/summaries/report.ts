import { select } from '../store/gateway';

/** One line of a report's list: an income ("I-…") or an actual expense ("E-…"). */
export interface PeriodOperation {
  id: string;
  date: string;
  label: string;
  kind: 'Revenu' | 'Dépense';
  amount: number;
  note: string;
}

/** Every income and actual expense of the range, both ends included, newest first. */
export async function periodOperations(projectId: number, from: string, to: string): Promise<PeriodOperation[]> {
  const rows = await select(
    "SELECT 'I-'||id id,date,label,amount,note FROM income_sources WHERE project_id=? AND date BETWEEN ? AND ? UNION ALL SELECT 'E-'||e.id id,e.date,e.label,e.amount,e.note FROM actual_expenses e WHERE e.project_id=? AND e.date BETWEEN ? AND ? ORDER BY date DESC,id DESC",
    [projectId, from, to, projectId, from, to],
  );
  // A year is thousands of rows: the kind travels in the id's prefix rather than as a column of its own.
  return rows.map((row) => ({
    id: String(row.id),
    date: String(row.date),
    label: String(row.label ?? ''),
    kind: String(row.id).startsWith('I-') ? 'Revenu' : 'Dépense',
    amount: Number(row.amount ?? 0) || 0,
    note: row.note == null ? '' : String(row.note),
  }));
}

/** The name under which a report of the range is downloaded. */
export function reportFileName(from: string, to: string): string {
  return `rapport-budget-${from}-${to}.pdf`;
}

/** A budget category over a range: what its budgets planned and what was spent against them. */
export interface BudgetLine {
  name: string;
  planned: number;
  spent: number;
}

/** Actual expenses of one member over a range; a null id stands for the whole family. */
export interface MemberLine {
  memberId: number | null;
  name: string;
  amount: number;
}

/** The optional sections that follow the list of operations. */
export interface ReportSections {
  budgets?: BudgetLine[];
  members?: MemberLine[];
}

export const WHOLE_FAMILY = 'Famille entière';

const whole = (value: unknown): number => Number(value ?? 0) || 0;

/**
 * Per budget category: the planned amounts of the budgets of every month the range touches, and
 * the actual expenses dated within the range that are tied to a budget of that category.
 */
export async function periodBudgetLines(projectId: number, from: string, to: string): Promise<BudgetLine[]> {
  const rows = await select(
    'SELECT category name,SUM(planned) planned,SUM(spent) spent FROM ( SELECT category,planned_amount planned,0 spent FROM budget_items WHERE project_id=? AND month BETWEEN substr(?,1,7) AND substr(?,1,7) UNION ALL SELECT b.category,0 planned,e.amount spent FROM actual_expenses e JOIN budget_items b ON b.id=e.budget_id WHERE e.project_id=? AND e.date BETWEEN ? AND ? ) GROUP BY category',
    [projectId, from, to, projectId, from, to],
  );
  return rows
    .map((row) => ({ name: String(row.name), planned: whole(row.planned), spent: whole(row.spent) }))
    .sort((a, b) => a.name.localeCompare(b.name, 'fr'));
}

/** The range's actual expenses per member, largest first; those tied to no member count for the whole family. */
export async function periodMemberLines(projectId: number, from: string, to: string): Promise<MemberLine[]> {
  const rows = await select(
    'SELECT e.member_id,fm.name,SUM(e.amount) amount FROM actual_expenses e LEFT JOIN family_members fm ON fm.id=e.member_id WHERE e.project_id=? AND e.date BETWEEN ? AND ? GROUP BY e.member_id ORDER BY amount DESC,fm.name',
    [projectId, from, to],
  );
  return rows.map((row) => ({
    memberId: row.member_id == null ? null : Number(row.member_id),
    name: row.member_id == null ? WHOLE_FAMILY : String(row.name ?? ''),
    amount: whole(row.amount),
  }));
}

/** One line of the CSV export: an operation with what it is tied to. */
export interface ExportedOperation {
  date: string;
  kind: 'Revenu' | 'Dépense';
  label: string;
  /** The budget's category of an expense, or the source type of an income (stored value). */
  detail: string;
  member: string;
  account: string;
  amount: number;
}

/** Every income and actual expense of the range, in the report's order, with category or source, member and account. */
export async function exportedOperations(projectId: number, from: string, to: string): Promise<ExportedOperation[]> {
  const rows = await select(
    "SELECT 'I-'||i.id id,i.date,'Revenu' kind,i.label,i.source_type detail,'' member,(SELECT bk.name||' '||ba.account_number FROM bank_transactions bt JOIN bank_accounts ba ON ba.id=bt.bank_account_id JOIN banks bk ON bk.id=ba.bank_id WHERE bt.linked_income_id=i.id LIMIT 1) account,i.amount FROM income_sources i WHERE i.project_id=? AND i.date BETWEEN ? AND ? UNION ALL SELECT 'E-'||e.id id,e.date,'Dépense' kind,e.label,b.category detail,fm.name member,bk.name||' '||ba.account_number account,e.amount FROM actual_expenses e LEFT JOIN budget_items b ON b.id=e.budget_id LEFT JOIN family_members fm ON fm.id=e.member_id LEFT JOIN bank_accounts ba ON ba.id=e.bank_account_id LEFT JOIN banks bk ON bk.id=ba.bank_id WHERE e.project_id=? AND e.date BETWEEN ? AND ? ORDER BY date DESC,id DESC",
    [projectId, from, to, projectId, from, to],
  );
  const text = (value: unknown) => (value == null ? '' : String(value));
  return rows.map((row) => ({
    date: text(row.date),
    kind: row.kind === 'Revenu' ? 'Revenu' : 'Dépense',
    label: text(row.label),
    detail: text(row.detail),
    member: text(row.member),
    account: text(row.account),
    amount: whole(row.amount),
  }));
}
