import { currentMonth } from '../lib/helpers';
import { monthLabel, shiftMonth } from '../lib/frenchCalendar';

/**
 * The month chooser of the month pages: the month in French words between ‹ and ›. The arrow
 * keys move it by one month, Page Up/Down by a year, Home comes back to the current month.
 */
export function MonthPicker({ label, value, onChange }: { label: string; value: string; onChange: (month: string) => void }) {
  const move = (count: number) => onChange(shiftMonth(value, count));
  const onKeyDown = (event: KeyboardEvent) => {
    const step: Record<string, number> = { ArrowLeft: -1, ArrowDown: -1, ArrowRight: 1, ArrowUp: 1, PageDown: -12, PageUp: 12 };
    if (event.key in step) move(step[event.key]);
    else if (event.key === 'Home') onChange(currentMonth());
    else return;
    event.preventDefault();
  };
  return (
    <div class="month-picker">
      <button type="button" class="month-step" aria-label="Mois précédent" title="Mois précédent" onClick={() => move(-1)}>
        ‹
      </button>
      <span
        class="month-value"
        role="spinbutton"
        tabIndex={0}
        aria-label={label}
        aria-valuetext={monthLabel(value)}
        data-month={value}
        title="Flèches : mois précédent ou suivant · Page préc./suiv. : une année · Début : mois en cours"
        onKeyDown={onKeyDown}
      >
        {monthLabel(value)}
      </span>
      <button type="button" class="month-step" aria-label="Mois suivant" title="Mois suivant" onClick={() => move(1)}>
        ›
      </button>
    </div>
  );
}
