// Month and day names in French, whatever language the machine or the browser speaks.
import { monthRange } from './helpers';

export const MONTH_NAMES = [
  'janvier',
  'février',
  'mars',
  'avril',
  'mai',
  'juin',
  'juillet',
  'août',
  'septembre',
  'octobre',
  'novembre',
  'décembre',
];

/** Monday first, as the household's weeks run. */
export const WEEKDAY_INITIALS = ['L', 'M', 'M', 'J', 'V', 'S', 'D'];
export const WEEKDAY_NAMES = ['lundi', 'mardi', 'mercredi', 'jeudi', 'vendredi', 'samedi', 'dimanche'];

function splitMonth(month: string): [number, number] | null {
  const match = /^(\d{4})-(\d{2})$/.exec(month);
  if (!match) return null;
  const number = Number(match[2]);
  return number >= 1 && number <= 12 ? [Number(match[1]), number] : null;
}

/** "2026-12" → "décembre 2026"; anything else is shown as it is. */
export function monthLabel(month: string): string {
  const parts = splitMonth(month);
  return parts ? `${MONTH_NAMES[parts[1] - 1]} ${parts[0]}` : month;
}

/** The month `count` months after (or before, when negative) the given one. */
export function shiftMonth(month: string, count: number): string {
  const parts = splitMonth(month);
  if (!parts) return month;
  const index = parts[0] * 12 + (parts[1] - 1) + count;
  const year = Math.floor(index / 12);
  return `${String(year).padStart(4, '0')}-${String((index % 12) + 1).padStart(2, '0')}`;
}

/** Number of days of a month written YYYY-MM. */
export function daysInMonth(month: string): number {
  return Number(monthRange(month).to.slice(8, 10));
}

/** 0 for Monday … 6 for Sunday, of a real date YYYY-MM-DD. */
export function weekdayIndex(date: string): number {
  const day = new Date(`${date}T12:00:00Z`).getUTCDay();
  return (day + 6) % 7;
}

/**
 * Reads a date as a person types it, day first ("5/3/2026", "05/03/2026", "05.03.2026",
 * "5 mars 2026"), or as stored ("2026-03-05"). Returns YYYY-MM-DD, or null when it is no real day.
 */
export function readTypedDate(text: string): string | null {
  const typed = text.trim().toLowerCase();
  let year: number, month: number, day: number;
  let match = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(typed);
  if (match) {
    [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  } else if ((match = /^(\d{1,2})\s*[/.-]\s*(\d{1,2})\s*[/.-]\s*(\d{4})$/.exec(typed))) {
    [day, month, year] = [Number(match[1]), Number(match[2]), Number(match[3])];
  } else if ((match = /^(\d{1,2})(?:er)?\s+([a-zéèûô]+)\.?\s+(\d{4})$/.exec(typed))) {
    const name = match[2];
    const index = MONTH_NAMES.findIndex((candidate) => candidate.startsWith(name) || candidate === name);
    if (index < 0 || name.length < 3) return null;
    [day, month, year] = [Number(match[1]), index + 1, Number(match[3])];
  } else {
    return null;
  }
  if (month < 1 || month > 12 || day < 1) return null;
  const monthText = `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}`;
  if (day > daysInMonth(monthText)) return null;
  return `${monthText}-${String(day).padStart(2, '0')}`;
}

/** "2026-03-05" → "jeudi 5 mars 2026", for the calendar's day buttons. */
export function longDateLabel(date: string): string {
  const [year, month, day] = date.split('-').map(Number);
  return `${WEEKDAY_NAMES[weekdayIndex(date)]} ${day} ${MONTH_NAMES[month - 1]} ${year}`;
}
