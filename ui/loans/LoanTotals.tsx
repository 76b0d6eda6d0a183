import { KpiCard } from '../shell/KpiCard';
import { takeStartupLoanTotals } from '../shell/startup';
import { useLoad } from '../shell/useLoad';
import { loanTotals } from './loans';

/** The dashboard's two loan figures, shown once the project has a loan. */
export function LoanTotals({ projectId, version }: { projectId: number; version: number }) {
  const { totals } = useLoad(() => ({ totals: () => takeStartupLoanTotals(projectId) ?? loanTotals(projectId) }), [projectId], {
    quiet: true,
    reloadOn: [version],
  });
  if (!totals?.count) return null;
  return (
    <div class="grid cards loan-totals">
      <KpiCard label="On doit à la famille" value={totals.owedToFamily} kind="income" />
      <KpiCard label="La famille doit" value={totals.owedByFamily} kind="expense" />
    </div>
  );
}
