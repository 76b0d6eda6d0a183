import { EmptyState } from '../shell/EmptyState';
import { LongTableBody } from '../shell/LongTable';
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

/**
 * Up to this many categories the table is drawn whole. Each draws three lines of fifteen cells,
 * which the desktop window is slow to lay out, so a longer table is drawn near the view only.
 */
const WHOLE_UP_TO = 6;

/** A category's planned, spent and difference amounts, the year's total last, and which are overspends. */
function categoryLines(category: CategoryTrend) {
  const planned = [...category.planned, sumOf(category.planned)];
  const spent = [...category.spent, sumOf(category.spent)];
  const over = spent.map((value, index) => !category.saving && isOverspent(planned[index], value));
  const difference = planned.map((value, index) => value - spent[index]);
  return { planned, spent, over, difference };
}

/** A category's planned, spent and difference lines across the year. */
function CategoryRows({ category }: { category: CategoryTrend }) {
  const { over, difference } = categoryLines(category);
  return (
    <>
      <tr class="group-start">
        <th rowSpan={3} scope="rowgroup">
          {category.name}
        </th>
        <td class="muted">Prévu</td>
        <AmountCells values={category.planned} />
      </tr>
      <tr>
        <td class="muted">Dépensé</td>
        <AmountCells values={category.spent} over={over} />
      </tr>
      <tr>
        <td class="muted">Écart</td>
        <AmountCells values={difference.slice(0, 12)} over={over} />
      </tr>
    </>
  );
}

/** Roughly how wide an amount is drawn: by its characters, a "1" being narrower than the other digits. */
const drawnWidth = (text: string) => text.length - 0.3 * (text.split('1').length - 1);

/**
 * Each column's widest text in a line of no height that nobody sees: the columns keep the
 * widths of the whole table while only part of it is drawn. A bold overspend wins a tie.
 */
function WidestLine({ categories }: { categories: CategoryTrend[] }) {
  let name = '';
  const widest = Array.from({ length: 13 }, () => ({ text: '', width: 0, over: false }));
  for (const category of categories) {
    if (category.name.length > name.length) name = category.name;
    const { planned, spent, over, difference } = categoryLines(category);
    widest.forEach((now, index) => {
      for (const [value, bold] of [
        [planned[index], false],
        [spent[index], over[index]],
        [difference[index], over[index]],
      ] as const) {
        const text = formatAriary(value);
        const width = drawnWidth(text);
        if (width > now.width || (width === now.width && bold && !now.over)) Object.assign(now, { text, width, over: bold });
      }
    });
  }
  return (
    <tbody class="widest-line" aria-hidden="true">
      <tr>
        <th>{name}</th>
        <td>Dépensé</td>
        {widest.map(({ text, over }, index) => (
          <td key={index} class={over ? 'num over' : 'num'}>
            {text}
          </td>
        ))}
      </tr>
    </tbody>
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
        {categories.length > 0 && (
          <LongTableBody
            rows={categories}
            columns={15}
            rowKey={(category) => category.name}
            rowsPerItem={3}
            place="trends"
            wholeUpTo={WHOLE_UP_TO}
            row={(category) => <CategoryRows key={category.name} category={category} />}
          />
        )}
        {hasUnbudgeted && (
          <tbody>
            <tr class="group-start">
              <th scope="row">Sans budget</th>
              <td class="muted">Dépensé</td>
              <AmountCells values={unbudgeted} />
            </tr>
          </tbody>
        )}
        {categories.length > WHOLE_UP_TO && <WidestLine categories={categories} />}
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
