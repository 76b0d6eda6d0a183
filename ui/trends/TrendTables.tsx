import { EmptyState } from '../shell/EmptyState';
import { formatAriary } from '../lib/helpers';
import { isOverspent, monthInWords, shortMonth, sumOf, type CategoryTrend, type MemberTrend } from './trends';

/** The twelve month headings, each opening that month's expenses. */
function MonthHeadings({ months, onMonth }: { months: string[]; onMonth: (month: string) => void }) {
  return (
    <>
      {months.map((month) => (
        <th key={month} class="num">
          <button type="button" class="link" title={`Dépenses de ${monthInWords(month)}`} onClick={() => onMonth(month)}>
            {shortMonth(month)}
          </button>
        </th>
      ))}
      <th class="num">Total</th>
    </>
  );
}

function AmountCells({ values, over }: { values: number[]; over?: boolean[] }) {
  const cells = [...values, sumOf(values)];
  return (
    <>
      {cells.map((value, index) => (
        <td key={index} class={over?.[index] ? 'num over' : 'num'} title={over?.[index] ? 'Dépassement du budget' : undefined}>
          {formatAriary(value)}
        </td>
      ))}
    </>
  );
}

/** Each budget category as three lines (planned, spent, difference) across the year; overspends marked. */
export function CategoryTable(props: {
  months: string[];
  categories: CategoryTrend[];
  unbudgeted: number[];
  onMonth: (month: string) => void;
}) {
  const { months, categories, unbudgeted, onMonth } = props;
  const hasUnbudgeted = unbudgeted.some((value) => value !== 0);
  return (
    <div class="table-wrap">
      <table class="trend-table">
        <thead>
          <tr>
            <th>Catégorie</th>
            <th />
            <MonthHeadings months={months} onMonth={onMonth} />
          </tr>
        </thead>
        <tbody>
          {categories.map((category) => {
            const planned = [...category.planned, sumOf(category.planned)];
            const spent = [...category.spent, sumOf(category.spent)];
            const over = spent.map((value, index) => !category.saving && isOverspent(planned[index], value));
            const difference = planned.map((value, index) => value - spent[index]);
            return [
              <tr key={`${category.name}:planned`} class="group-start">
                <th rowSpan={3} scope="rowgroup">
                  {category.name}
                </th>
                <td class="muted">Prévu</td>
                <AmountCells values={category.planned} />
              </tr>,
              <tr key={`${category.name}:spent`}>
                <td class="muted">Dépensé</td>
                <AmountCells values={category.spent} over={over} />
              </tr>,
              <tr key={`${category.name}:difference`}>
                <td class="muted">Écart</td>
                <AmountCells values={difference.slice(0, 12)} over={over} />
              </tr>,
            ];
          })}
          {hasUnbudgeted && (
            <tr class="group-start">
              <th scope="row">Sans budget</th>
              <td class="muted">Dépensé</td>
              <AmountCells values={unbudgeted} />
            </tr>
          )}
        </tbody>
      </table>
      {categories.length === 0 && !hasUnbudgeted && <EmptyState />}
    </div>
  );
}

/** Each member's actual expenses across the year; expenses tied to no member count for the whole family. */
export function MemberTable({ months, members, onMonth }: { months: string[]; members: MemberTrend[]; onMonth: (month: string) => void }) {
  return (
    <div class="table-wrap">
      <table class="trend-table">
        <thead>
          <tr>
            <th>Membre</th>
            <MonthHeadings months={months} onMonth={onMonth} />
          </tr>
        </thead>
        <tbody>
          {members.map((member) => (
            <tr key={member.memberId ?? 'family'}>
              <th scope="row">{member.name}</th>
              <AmountCells values={member.spent} />
            </tr>
          ))}
        </tbody>
      </table>
      {members.length === 0 && <EmptyState />}
    </div>
  );
}
