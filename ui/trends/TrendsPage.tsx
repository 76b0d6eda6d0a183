import { useState } from 'preact/hooks';
import type { PageProps } from '../shell/pageProps';
import { useLoad } from '../shell/useLoad';
import { currentMonth } from '../lib/helpers';
import { CategoryTable, MemberTable } from './TrendTables';
import { YearChart } from './YearChart';
import { yearMonths, yearTrends } from './trends';

/** The year month by month: the money's movements, the budgets against what was spent, and each member's spending. */
export function TrendsPage({ projectId, version, openExpenses }: PageProps & { openExpenses: (month: string) => void }) {
  const [year, setYear] = useState(() => Number(currentMonth().slice(0, 4)));
  // The previous year stays on screen until the next one has arrived.
  const { trends } = useLoad(() => ({ trends: () => yearTrends(projectId, year) }), [projectId, year], { reloadOn: [version] });
  const months = trends ? yearMonths(trends.year) : [];

  return (
    <>
      <section class="panel">
        <div class="panel-header">
          <div>
            <h3>Tendances de l’année</h3>
            <small class="muted">Cliquez sur un mois pour voir ses dépenses.</small>
          </div>
          <div class="period-steps">
            <button type="button" class="step" aria-label="Année précédente" onClick={() => setYear(year - 1)}>
              ‹
            </button>
            <strong class="year" aria-live="polite">
              {year}
            </strong>
            <button type="button" class="step" aria-label="Année suivante" onClick={() => setYear(year + 1)}>
              ›
            </button>
          </div>
        </div>
        {trends && <YearChart months={trends.months} onMonth={openExpenses} />}
      </section>

      <section class="panel">
        <div class="panel-header">
          <h3>Budgets et dépenses réelles par catégorie</h3>
        </div>
        {trends && <CategoryTable months={months} categories={trends.categories} unbudgeted={trends.unbudgeted} onMonth={openExpenses} />}
      </section>

      <section class="panel trend-members">
        <div class="panel-header">
          <h3>Dépenses par membre</h3>
        </div>
        {trends && <MemberTable months={months} members={trends.members} onMonth={openExpenses} />}
      </section>
    </>
  );
}
