import { KpiCard } from '../shell/KpiCard';
import type { loanTotals } from './loans';

/** The dashboard's two loan figures (read with its other figures), shown once the project has a loan. */
export function LoanTotals({ totals }: { totals?: Awaited<ReturnType<typeof loanTotals>> }) {
  if (!totals?.count) return null;
  return (
    <div class="grid cards loan-totals">
      <KpiCard label="On doit à la famille" value={totals.owedToFamily} kind="income" />
      <KpiCard label="La famille doit" value={totals.owedByFamily} kind="expense" />
    </div>
  );
}
