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
    "SELECT 'I-'||id id,date,label,'Revenu' kind,amount,note FROM income_sources WHERE project_id=? AND date BETWEEN ? AND ? UNION ALL SELECT 'E-'||e.id id,e.date,e.label,'Dépense' kind,e.amount,e.note FROM actual_expenses e WHERE e.project_id=? AND e.date BETWEEN ? AND ? ORDER BY date DESC,id DESC",
    [projectId, from, to, projectId, from, to],
  );
  return rows.map((row) => ({
    id: String(row.id),
    date: String(row.date),
    label: String(row.label ?? ''),
    kind: row.kind === 'Revenu' ? 'Revenu' : 'Dépense',
    amount: Number(row.amount ?? 0) || 0,
    note: row.note == null ? '' : String(row.note),
  }));
}

/** The name under which a report of the range is downloaded. */
export function reportFileName(from: string, to: string): string {
  return `rapport-budget-${from}-${to}.pdf`;
}
