import { EmptyState } from '../shell/EmptyState';
import { formatAriary } from '../lib/helpers';
import type { BudgetLine, MemberLine } from './report';

/** Each budget category of the range: planned, spent and the difference, overspends marked. */
export function BudgetSection({ lines }: { lines: BudgetLine[] }) {
  return (
    <section class="panel">
      <div class="panel-header">
        <h3>Budget prévu et réel par catégorie</h3>
      </div>
      <div class="table-wrap">
        <table>
          <thead>
            <tr>
              <th>Catégorie</th>
              <th class="num">Prévu</th>
              <th class="num">Réel</th>
              <th class="num">Écart</th>
            </tr>
          </thead>
          <tbody>
            {lines.map((line) => {
              const over = line.spent > line.planned;
              return (
                <tr key={line.name} class={over ? 'overspent' : undefined}>
                  <td>
                    <strong>{line.name}</strong>
                    {over && <span class="pill expense">Dépassé</span>}
                  </td>
                  <td class="num">{formatAriary(line.planned)}</td>
                  <td class="num">{formatAriary(line.spent)}</td>
                  <td class={over ? 'num bad' : 'num'}>{formatAriary(line.planned - line.spent)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
        {lines.length === 0 && <EmptyState />}
      </div>
    </section>
  );
}

/** The range's actual expenses per member. */
export function MemberSection({ lines }: { lines: MemberLine[] }) {
  return (
    <section class="panel">
      <div class="panel-header">
        <h3>Dépenses par membre</h3>
      </div>
      <div class="table-wrap">
        <table>
          <thead>
            <tr>
              <th>Membre</th>
              <th class="num">Montant</th>
            </tr>
          </thead>
          <tbody>
            {lines.map((line) => (
              <tr key={line.memberId ?? 'family'}>
                <td>
                  <strong>{line.name}</strong>
                </td>
                <td class="num">{formatAriary(line.amount)}</td>
              </tr>
            ))}
          </tbody>
        </table>
        {lines.length === 0 && <EmptyState />}
      </div>
    </section>
  );
}
