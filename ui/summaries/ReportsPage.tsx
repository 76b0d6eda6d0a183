import { useRef, useState } from 'preact/hooks';
import { DateField } from '../shell/DateField';
import { announceSavedFile } from '../shell/savedFile';
import { EmptyState } from '../shell/EmptyState';
import { KpiCard } from '../shell/KpiCard';
import type { PageProps } from '../shell/pageProps';
import { useLoad } from '../shell/useLoad';
import { formatAriary, formatDisplayDate, monthRange } from '../lib/helpers';
import { EMPTY_SUMMARY, periodSummary, type PeriodSummary } from './dashboard';
import { saveDownload, toBase64 } from './download';
import { periodOperations, reportFileName, type PeriodOperation } from './report';

export function ReportsPage({ projectId, version, projectName }: PageProps & { projectName: string }) {
  const [range, setRange] = useState(() => monthRange());
  const { from, to } = range;
  const loaded = useLoad(
    // A failed read leaves what the page already shows.
    {
      summary: () => periodSummary(projectId, from, to).catch(() => null),
      operations: () => periodOperations(projectId, from, to).catch(() => null),
    },
    [projectId, version, from, to],
  );
  const shownSummary = useRef<PeriodSummary>(EMPTY_SUMMARY);
  const shownOperations = useRef<PeriodOperation[]>([]);
  if (loaded.summary) shownSummary.current = loaded.summary;
  if (loaded.operations) shownOperations.current = loaded.operations;
  const summary = shownSummary.current;
  const operations = shownOperations.current;

  const savePdf = async () => {
    try {
      // The PDF writer is fetched only when a report is asked for.
      const { buildReportPdf } = await import('./reportPdf');
      const bytes = await buildReportPdf(projectName, from, to, summary, operations);
      const fileName = reportFileName(from, to);
      saveDownload(fileName, 'application/pdf', toBase64(bytes));
      announceSavedFile('Rapport PDF enregistré', fileName);
    } catch {
      // Nothing is reported to the user, whether the report is saved or not.
    }
  };

  return (
    <>
      <section class="panel">
        <div class="panel-header">
          <div>
            <h3>Rapport personnalisé</h3>
            <small class="muted">Calculé directement depuis la base SQLite.</small>
          </div>
          <button type="button" class="btn" onClick={savePdf}>
            Enregistrer le PDF
          </button>
        </div>
        <div class="toolbar">
          <label>
            Du <DateField value={from} onChange={(date) => date && setRange({ from: date, to })} />
          </label>
          <label>
            Au <DateField value={to} onChange={(date) => date && setRange({ from, to: date })} />
          </label>
        </div>
      </section>

      <div class="grid cards">
        <KpiCard label="Revenus de la période" value={summary.income} kind="income" />
        <KpiCard label="Dépenses de la période" value={summary.expense} kind="expense" />
        <KpiCard label="Disponible cumulé" value={summary.cashBalance} />
        <KpiCard label="Total argent familial" value={summary.totalFamily} kind="saving" />
      </div>

      <section class="panel">
        <div class="table-wrap">
          <table>
            <thead>
              <tr>
                <th>Date</th>
                <th>Libellé</th>
                <th>Nature</th>
                <th>Note</th>
                <th class="num">Montant</th>
              </tr>
            </thead>
            <tbody>
              {operations.map((operation) => (
                <tr key={operation.id}>
                  <td class="date">{formatDisplayDate(operation.date)}</td>
                  <td>
                    <strong>{operation.label}</strong>
                  </td>
                  <td>
                    <span class={operation.kind === 'Revenu' ? 'pill income' : 'pill expense'}>{operation.kind}</span>
                  </td>
                  <td>{operation.note || '—'}</td>
                  <td class="num">{formatAriary(operation.amount)}</td>
                </tr>
              ))}
            </tbody>
          </table>
          {operations.length === 0 && <EmptyState />}
        </div>
      </section>
    </>
  );
}
