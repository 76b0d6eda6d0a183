import { useState } from 'preact/hooks';
import { takeStartupLoanTotals, takeStartupRecurring, takeStartupSummary } from '../shell/startup';
import { RecurringDue } from '../recurring/RecurringDue';
import { pendingRecurring } from '../recurring/recurring';
import { LoanTotals } from '../loans/LoanTotals';
import { loanTotals } from '../loans/loans';
import { EmptyState } from '../shell/EmptyState';
import { KpiCard } from '../shell/KpiCard';
import type { PageProps } from '../shell/pageProps';
import { useLoad } from '../shell/useLoad';
import { currentMonth, formatAriary, formatDisplayDate, todayInMadagascar } from '../lib/helpers';
import {
  barHeight,
  budgetBarWidth,
  dailyScale,
  EMPTY_SUMMARY,
  periodRange,
  periodSummary,
  PERIODS,
  rangeAround,
  shiftedRange,
  SHOWN_GROUPS,
  type Period,
  type PeriodSummary,
} from './dashboard';

export function DashboardPage({ projectId, version, onChange }: PageProps) {
  // The range is fixed when the page opens or the period is switched, not while it stays open.
  const [view, setView] = useState(() => ({ period: 'month' as Period, ...periodRange('month') }));
  const { period, from, to } = view;
  const month = currentMonth();
  // The figures, the month's recurring entries and the loan totals are read in one round trip
  // and drawn together, after a save as on opening. A failed read leaves what was shown.
  const {
    summary = EMPTY_SUMMARY,
    pending,
    loans,
  } = useLoad(
    () => ({
      summary: () => takeStartupSummary(projectId, from, to) ?? periodSummary(projectId, from, to),
      pending: () => takeStartupRecurring(projectId, month) ?? pendingRecurring(projectId, month),
      loans: () => takeStartupLoanTotals(projectId) ?? loanTotals(projectId),
    }),
    [projectId, from, to, month],
    { quiet: true, reloadOn: [version] },
  );
  const heading = PERIODS.find((p) => p.key === period)!.heading;
  const today = periodRange(period);
  const showsToday = today.from === from && today.to === to;
  // A switch of period stays around the shown dates when the user has gone back in time.
  const switchTo = (next: Period) => {
    const todayDate = todayInMadagascar();
    const anchor = from <= todayDate && todayDate <= to ? todayDate : from;
    setView({ period: next, ...rangeAround(next, anchor) });
  };

  return (
    <>
      <section class="family-total">
        <small>Total de l’argent de la famille</small>
        <strong>{formatAriary(summary.totalFamily)}</strong>
        <div>
          Argent disponible {formatAriary(summary.cashBalance)} + banques {formatAriary(summary.bankBalance)}
        </div>
      </section>

      <RecurringDue month={month} pending={pending} onChange={onChange} />
      <LoanTotals totals={loans} />

      <section class="panel">
        <div class="panel-header">
          <div>
            <h3>Vue {heading}</h3>
            <small class="muted">
              Du {formatDisplayDate(from)} au {formatDisplayDate(to)}
            </small>
          </div>
          <div class="period-nav">
            <div class="period-steps">
              <button
                type="button"
                class="step"
                aria-label="Période précédente"
                onClick={() => setView({ period, ...shiftedRange(period, from, -1) })}
              >
                ‹
              </button>
              <button type="button" class="btn secondary" disabled={showsToday} onClick={() => setView({ period, ...today })}>
                Aujourd’hui
              </button>
              <button
                type="button"
                class="step"
                aria-label="Période suivante"
                onClick={() => setView({ period, ...shiftedRange(period, from, 1) })}
              >
                ›
              </button>
            </div>
            <div class="periods">
              {PERIODS.map((p) => (
                <button
                  type="button"
                  key={p.key}
                  class={p.key === period ? 'active' : undefined}
                  aria-pressed={p.key === period}
                  onClick={() => switchTo(p.key)}
                >
                  {p.button}
                </button>
              ))}
            </div>
          </div>
        </div>
      </section>

      <div class="grid cards">
        <KpiCard label="Nouveaux revenus de la période" value={summary.income} kind="income" />
        <KpiCard label="Dépenses de la période" value={summary.expense} kind="expense" />
        <KpiCard label="Résultat de la période" value={summary.balance} />
        <KpiCard label="Solde final des banques" value={summary.bankBalance} kind="saving" />
      </div>

      <div class="grid split">
        <section class="panel">
          <div class="panel-header">
            <h3>Évolution quotidienne</h3>
            <span class="muted">{summary.count} opération(s)</span>
          </div>
          {summary.daily.length ? <DailyChart daily={summary.daily} /> : <EmptyState />}
        </section>
        <section class="panel">
          <div class="panel-header">
            <h3>Dépenses réelles par budget</h3>
          </div>
          {summary.byCategory.length ? <BudgetBars groups={summary.byCategory} expense={summary.expense} /> : <EmptyState />}
        </section>
      </div>
    </>
  );
}

function DailyChart({ daily }: { daily: PeriodSummary['daily'] }) {
  const scale = dailyScale(daily);
  return (
    <div class="chart">
      {daily.map((day) => (
        <div class="chart-day" key={day.date}>
          <div class="chart-bars">
            <span class="chart-bar income" style={{ height: `${barHeight(day.income, scale)}px` }} title={formatAriary(day.income)} />
            <span class="chart-bar expense" style={{ height: `${barHeight(day.expense, scale)}px` }} title={formatAriary(day.expense)} />
          </div>
          <span>{day.date.slice(-2)}</span>
        </div>
      ))}
    </div>
  );
}

function BudgetBars({ groups, expense }: { groups: PeriodSummary['byCategory']; expense: number }) {
  return (
    <div>
      {groups.slice(0, SHOWN_GROUPS).map((group) => (
        <div class="bar-row" key={group.name}>
          <span>{group.name}</span>
          <div class="bar-bg">
            <div class="bar-fill" style={{ width: `${budgetBarWidth(group.amount, expense)}%` }} />
          </div>
          <strong class="right">{formatAriary(group.amount)}</strong>
        </div>
      ))}
    </div>
  );
}
