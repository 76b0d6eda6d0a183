import { useState } from 'preact/hooks';
import { DateField } from '../shell/DateField';
import { announceSavedFile } from '../shell/savedFile';
import { EmptyState } from '../shell/EmptyState';
import { LongTableBody } from '../shell/LongTable';
import { KpiCard } from '../shell/KpiCard';
import type { PageProps } from '../shell/pageProps';
import { useLoad } from '../shell/useLoad';
import { showMessage } from '../shell/dialogs';
import { formatAriary, formatDisplayDate, monthRange } from '../lib/helpers';
import { EMPTY_SUMMARY, periodTotals } from './dashboard';
import { offerFile, saveDownload, toBase64 } from './download';
import { exportedOperations, periodBudgetLines, periodMemberLines, periodOperations, reportFileName, type ReportSections } from './report';
import { csvFileName, operationsCsv } from './reportCsv';
import { BudgetSection, MemberSection } from './ReportSections';

export function ReportsPage({ projectId, version, projectName }: PageProps & { projectName: string }) {
  const [range, setRange] = useState(() => monthRange());
  const { from, to } = range;
  const [withBudgets, setWithBudgets] = useState(false);
  const [withMembers, setWithMembers] = useState(false);
  // A failed read leaves what the page already shows.
  const { summary = EMPTY_SUMMARY, operations = [] } = useLoad(
    () => ({
      summary: () => periodTotals(projectId, from, to),
      operations: () => periodOperations(projectId, from, to),
    }),
    [projectId, from, to],
    { quiet: true, reloadOn: [version] },
  );
  // The optional sections are read only while their box is ticked.
  const extra = useLoad(
    () => ({
      budgets: withBudgets ? () => periodBudgetLines(projectId, from, to) : undefined,
      members: withMembers ? () => periodMemberLines(projectId, from, to) : undefined,
    }),
    [projectId, from, to, withBudgets, withMembers],
    { quiet: true, reloadOn: [version] },
  );
  const sections: ReportSections = {
    budgets: withBudgets ? (extra.budgets ?? []) : undefined,
    members: withMembers ? (extra.members ?? []) : undefined,
  };

  const savePdf = async () => {
    try {
      // The PDF writer is fetched only when a report is asked for.
      const { buildReportPdf } = await import('./reportPdf');
      const bytes = await buildReportPdf(projectName, from, to, summary, operations, sections);
      const fileName = reportFileName(from, to);
      saveDownload(fileName, 'application/pdf', toBase64(bytes));
      announceSavedFile('Rapport PDF enregistré', fileName);
    } catch {
      // Nothing is reported to the user, whether the report is saved or not.
    }
  };

  const saveCsv = async () => {
    try {
      const csv = operationsCsv(await exportedOperations(projectId, from, to));
      offerFile(csvFileName(from, to), 'text/csv;charset=utf-8', [csv]);
      announceSavedFile('Export CSV enregistré', csvFileName(from, to));
    } catch (error) {
      void showMessage(String(error));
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
          <div class="header-actions">
            <button type="button" class="btn secondary" onClick={saveCsv}>
              Exporter en CSV
            </button>
            <button type="button" class="btn" onClick={savePdf}>
              Enregistrer le PDF
            </button>
          </div>
        </div>
        <div class="toolbar">
          <label>
            Du <DateField validOnly value={from} onChange={(date) => date && setRange({ from: date, to })} />
          </label>
          <label>
            Au <DateField validOnly value={to} onChange={(date) => date && setRange({ from, to: date })} />
          </label>
          <label>
            <input type="checkbox" checked={withBudgets} onChange={(e) => setWithBudgets(e.currentTarget.checked)} /> Budget prévu et réel
            par catégorie
          </label>
          <label>
            <input type="checkbox" checked={withMembers} onChange={(e) => setWithMembers(e.currentTarget.checked)} /> Dépenses par membre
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
            <LongTableBody
              rows={operations}
              columns={5}
              row={(operation) => (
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
              )}
            />
          </table>
          {operations.length === 0 && <EmptyState />}
        </div>
      </section>

      {sections.budgets && <BudgetSection lines={sections.budgets} />}
      {sections.members && <MemberSection lines={sections.members} />}
    </>
  );
}
