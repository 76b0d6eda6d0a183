import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { formatDisplayDate, todayInMadagascar } from '../lib/helpers';
import {
  daysInMonth,
  longDateLabel,
  monthLabel,
  readTypedDate,
  shiftMonth,
  WEEKDAY_INITIALS,
  WEEKDAY_NAMES,
  weekdayIndex,
} from '../lib/frenchCalendar';

function addDays(date: string, count: number): string {
  const instant = new Date(`${date}T12:00:00Z`);
  instant.setUTCDate(instant.getUTCDate() + count);
  return instant.toISOString().slice(0, 10);
}

/**
 * A date typed day first (jj/mm/aaaa) or picked from a French calendar. The value handed back is
 * YYYY-MM-DD; while the text is no real day, the text itself, for the page's own check to refuse
 * in French, or '' with `validOnly` for a page that has no such check.
 */
export function DateField({
  value,
  onChange,
  required,
  validOnly,
  label,
  id,
  'aria-invalid': invalid,
  'aria-describedby': describedBy,
}: {
  value: string;
  onChange: (date: string) => void;
  required?: boolean;
  validOnly?: boolean;
  /** Only when no surrounding label names the field. */
  label?: string;
  /** Set by Field, for the text input: its label, and its message when the date is refused. */
  id?: string;
  'aria-invalid'?: 'true';
  'aria-describedby'?: string;
}) {
  const [text, setText] = useState(() => (value ? formatDisplayDate(value) : ''));
  const [open, setOpen] = useState(false);
  const wrapRef = useRef<HTMLSpanElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);

  // A value set from outside (a new dialog, a chosen day) replaces the text; one being typed stays.
  const reported = (typed: string) => readTypedDate(typed) ?? (validOnly ? '' : typed.trim());
  useLayoutEffect(() => {
    if (reported(text) !== value) setText(value ? formatDisplayDate(value) : '');
    // Only a new value from outside counts: the text being typed must not be replaced as it changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value]);

  const type = (typed: string) => {
    setText(typed);
    onChange(reported(typed));
  };
  const choose = (date: string) => {
    setText(formatDisplayDate(date));
    onChange(date);
    setOpen(false);
    inputRef.current?.focus();
  };

  return (
    <span class="date-field" ref={wrapRef}>
      <input
        ref={inputRef}
        type="text"
        inputMode="numeric"
        autoComplete="off"
        placeholder="jj/mm/aaaa"
        id={id}
        aria-label={label}
        aria-invalid={invalid}
        aria-describedby={describedBy}
        required={required}
        value={text}
        onInput={(event) => type(event.currentTarget.value)}
        onBlur={() => {
          const date = readTypedDate(text);
          if (date) setText(formatDisplayDate(date));
        }}
        onKeyDown={(event) => {
          if (event.key === 'ArrowDown' && event.altKey) {
            event.preventDefault();
            setOpen(true);
          }
        }}
      />
      <button
        type="button"
        class="date-open"
        aria-label="Ouvrir le calendrier"
        title="Ouvrir le calendrier (Alt+Bas)"
        aria-expanded={open}
        onClick={(event) => {
          event.preventDefault();
          setOpen(!open);
        }}
      >
        {/* Drawn here: an emoji would need a colour font that not every machine has. */}
        <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
          <rect x="1.5" y="3" width="13" height="11.5" rx="2" fill="none" stroke="currentColor" stroke-width="1.5" />
          <path d="M1.5 6.5h13M5 1.5v3M11 1.5v3" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" />
        </svg>
      </button>
      {open && (
        <Calendar
          selected={readTypedDate(text)}
          choose={choose}
          close={() => {
            setOpen(false);
            inputRef.current?.focus();
          }}
        />
      )}
    </span>
  );
}

function Calendar({ selected, choose, close }: { selected: string | null; choose: (date: string) => void; close: () => void }) {
  const [focused, setFocused] = useState(selected ?? todayInMadagascar());
  const month = focused.slice(0, 7);
  const gridRef = useRef<HTMLDivElement>(null);
  const boxRef = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    gridRef.current?.querySelector<HTMLButtonElement>(`[data-date="${focused}"]`)?.focus();
  }, [focused]);

  // A press outside the calendar closes it.
  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      const wrap = boxRef.current?.parentElement;
      if (wrap && !wrap.contains(event.target as Node)) close();
    };
    document.addEventListener('mousedown', onPress, true);
    return () => document.removeEventListener('mousedown', onPress, true);
    // One listener while the calendar is open; `close` only hides it, whichever render made it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const moveMonth = (count: number) => {
    const target = shiftMonth(month, count);
    const day = Math.min(Number(focused.slice(8, 10)), daysInMonth(target));
    setFocused(`${target}-${String(day).padStart(2, '0')}`);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    const days: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };
    if (event.key in days) setFocused(addDays(focused, days[event.key]));
    else if (event.key === 'PageUp') moveMonth(-1);
    else if (event.key === 'PageDown') moveMonth(1);
    else if (event.key === 'Escape') close();
    else return;
    event.preventDefault();
    event.stopPropagation();
  };

  const first = `${month}-01`;
  const blanks = weekdayIndex(first);
  const count = daysInMonth(month);
  const today = todayInMadagascar();
  return (
    <div class="calendar" ref={boxRef} role="dialog" aria-label={`Calendrier, ${monthLabel(month)}`} onKeyDown={onKeyDown}>
      <div class="calendar-head">
        <button type="button" class="month-step" aria-label="Mois précédent" onClick={() => moveMonth(-1)}>
          ‹
        </button>
        <strong aria-live="polite">{monthLabel(month)}</strong>
        <button type="button" class="month-step" aria-label="Mois suivant" onClick={() => moveMonth(1)}>
          ›
        </button>
      </div>
      <div class="calendar-grid" ref={gridRef} role="grid">
        {WEEKDAY_INITIALS.map((initial, index) => (
          <abbr key={`h${index}`} title={WEEKDAY_NAMES[index]} class="calendar-weekday">
            {initial}
          </abbr>
        ))}
        {Array.from({ length: blanks }, (_, index) => (
          <span key={`b${index}`} />
        ))}
        {Array.from({ length: count }, (_, index) => {
          const date = `${month}-${String(index + 1).padStart(2, '0')}`;
          const classes = ['calendar-day', date === selected && 'selected', date === today && 'today'].filter(Boolean).join(' ');
          return (
            <button
              type="button"
              key={date}
              class={classes}
              data-date={date}
              tabIndex={date === focused ? 0 : -1}
              aria-label={longDateLabel(date)}
              aria-pressed={date === selected}
              onClick={() => choose(date)}
            >
              {index + 1}
            </button>
          );
        })}
      </div>
    </div>
  );
}
