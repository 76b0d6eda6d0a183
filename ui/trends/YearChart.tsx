import { formatAriary } from '../lib/helpers';
import { chartBounds, monthInWords, shortMonth, type MonthTrend } from './trends';

const WIDTH = 720;
const TOP = 14;
const BOTTOM = 214;
const LABEL_Y = 236;
const SLOT = WIDTH / 12;
const BAR = 12;
const SERIES = [
  { key: 'income', title: 'Revenus' },
  { key: 'expense', title: 'Dépenses' },
  { key: 'saving', title: 'Épargne' },
] as const;

/** The twelve months as grouped bars (incomes, expenses, savings) and the end-of-month balance as a line. */
export function YearChart({ months, onMonth }: { months: MonthTrend[]; onMonth: (month: string) => void }) {
  const { low, high } = chartBounds(months);
  const y = (value: number) => TOP + ((high - value) / (high - low)) * (BOTTOM - TOP);
  const zero = y(0);
  const centre = (index: number) => SLOT * index + SLOT / 2;
  const line = months.map((month, index) => `${centre(index).toFixed(1)},${y(month.endBalance).toFixed(1)}`).join(' ');

  return (
    <div class="trend-chart">
      <svg viewBox={`0 0 ${WIDTH} 250`} role="img" aria-label="Revenus, dépenses, épargne et solde de fin de mois">
        <line class="trend-zero" x1="0" x2={WIDTH} y1={zero} y2={zero} />
        {months.map((month, index) => (
          <g
            key={month.month}
            class="trend-month"
            role="button"
            tabIndex={0}
            aria-label={`Dépenses de ${monthInWords(month.month)}`}
            onClick={() => onMonth(month.month)}
            onKeyDown={(event) => (event.key === 'Enter' || event.key === ' ') && onMonth(month.month)}
          >
            <rect class="trend-slot" x={SLOT * index} y="0" width={SLOT} height="250" />
            {SERIES.map((series, position) => {
              const top = y(month[series.key]);
              return (
                <rect
                  key={series.key}
                  class={`trend-bar ${series.key}`}
                  x={centre(index) - (BAR * 3) / 2 + position * BAR}
                  y={top}
                  width={BAR - 2}
                  height={Math.max(0, zero - top)}
                >
                  <title>{`${series.title} : ${formatAriary(month[series.key])}`}</title>
                </rect>
              );
            })}
            <text x={centre(index)} y={LABEL_Y} text-anchor="middle">
              {shortMonth(month.month)}
            </text>
          </g>
        ))}
        <polyline class="trend-line" points={line} />
        {months.map((month, index) => (
          <circle key={month.month} class="trend-point" cx={centre(index)} cy={y(month.endBalance)} r="3.5">
            <title>{`Solde fin ${monthInWords(month.month)} : ${formatAriary(month.endBalance)}`}</title>
          </circle>
        ))}
      </svg>
      <div class="trend-legend">
        <span class="income">Revenus</span>
        <span class="expense">Dépenses</span>
        <span class="saving">Épargne</span>
        <span class="balance">Solde de fin de mois</span>
      </div>
    </div>
  );
}
