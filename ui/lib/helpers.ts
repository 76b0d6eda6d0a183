// Money and calendar helpers shared by every screen: whole Ariary, Madagascar's calendar.

const DAY_MS = 86_400_000;

/** The clock the date helpers read; tests replace it. */
let now: () => Date = () => new Date();
export function setClock(clock: () => Date): void {
  now = clock;
}

function readNumber(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  if (typeof value !== 'string') return 0;
  const text = value.trim();
  if (text === '' || !/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(text)) return 0;
  return Number(text);
}

/** Nearest whole number, halves toward positive infinity (2.5 → 3, −2.5 → −2). */
function roundHalfUp(value: number): number {
  // Math.round rounds halves up and, unlike floor(x + 0.5), never lifts 0.49999999999999994 to 1.
  return Math.round(value) || 0;
}

export function formatAriary(value?: unknown): string {
  const whole = roundHalfUp(readNumber(value));
  const digits = Math.abs(whole)
    .toFixed(0)
    .replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return `${whole < 0 ? '-' : ''}${digits} Ar`;
}

export function toWholeAmount(value: unknown): number {
  const whole = roundHalfUp(readNumber(value));
  return whole > 0 ? whole : 0;
}

// Indian/Antananarivo has kept UTC+03:00 all year, without daylight saving, since 1954: its date
// is the UTC date three hours on. Asking the time-zone database instead would load it into the
// page at start-up, which costs the window tens of milliseconds and megabytes.
const MADAGASCAR_OFFSET_MS = 3 * 3_600_000;

export function todayInMadagascar(): string {
  return isoDate(new Date(now().getTime() + MADAGASCAR_OFFSET_MS));
}

export function currentMonth(): string {
  return todayInMadagascar().slice(0, 7);
}

function isoDate(instant: Date): string {
  return instant.toISOString().slice(0, 10);
}

/** Noon UTC of a real calendar day written YYYY-MM-DD; null for anything else (2025-02-30 included). */
function noonUtc(date: string): Date | null {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(date)) return null;
  const instant = new Date(`${date}T12:00:00Z`);
  return Number.isNaN(instant.getTime()) || isoDate(instant) !== date ? null : instant;
}

export function formatDisplayDate(date?: string | null): string {
  if (!date) return '—';
  const instant = noonUtc(date);
  // Text that is no date is shown as typed rather than turned into another day.
  if (!instant) return date;
  const [year, month, day] = isoDate(instant).split('-');
  return `${day}/${month}/${year}`;
}

export function weekStart(date: string = todayInMadagascar()): string {
  const instant = noonUtc(date);
  if (!instant) return date;
  const weekday = instant.getUTCDay() || 7;
  return isoDate(new Date(instant.getTime() - (weekday - 1) * DAY_MS));
}

export function weekEnd(date: string = todayInMadagascar()): string {
  const monday = noonUtc(weekStart(date));
  if (!monday) return date;
  return isoDate(new Date(monday.getTime() + 6 * DAY_MS));
}

export function monthRange(month: string = currentMonth()): { from: string; to: string } {
  const match = /^(\d{4})-(\d{2})$/.exec(month);
  const monthNumber = match ? Number(match[2]) : 0;
  if (!match || monthNumber < 1 || monthNumber > 12) return { from: `${month}-01`, to: `${month}-31` };
  const lastDay = new Date(Date.UTC(2000, monthNumber, 0, 12));
  lastDay.setUTCFullYear(Number(match[1]), monthNumber, 0);
  return { from: `${month}-01`, to: isoDate(lastDay) };
}

export function sourceTypeLabel(sourceType: string): string {
  switch (sourceType) {
    case 'debt_paid_to_family':
      return 'Dette payée à la famille';
    case 'bank_withdrawal':
      return 'Retrait bancaire';
    case 'other':
      return 'Autre revenu';
    default:
      return 'Revenu mensuel';
  }
}

export function budgetNatureLabel(nature: string): string {
  switch (nature) {
    case 'debt':
      return 'Dette à payer';
    case 'saving':
      return 'Épargne';
    default:
      return 'Dépense';
  }
}

export function expenseNatureLabel(nature: string): string {
  switch (nature) {
    case 'family_debt':
      return 'La famille doit payer';
    case 'saving':
      return 'Épargne à la banque';
    default:
      return 'Dépense payée';
  }
}

/** The day `days` days after (or before, when negative) a date YYYY-MM-DD; other text comes back unchanged. */
export function addDays(date: string, days: number): string {
  const instant = noonUtc(date);
  return instant ? isoDate(new Date(instant.getTime() + days * DAY_MS)) : date;
}

/** The month `months` months after (or before, when negative) a month YYYY-MM; other text comes back unchanged. */
export function addMonths(month: string, months: number): string {
  const match = /^(\d{4})-(\d{2})$/.exec(month);
  if (!match || Number(match[2]) < 1 || Number(match[2]) > 12) return month;
  const index = Number(match[1]) * 12 + Number(match[2]) - 1 + months;
  return `${String(Math.floor(index / 12)).padStart(4, '0')}-${String((index % 12) + 1).padStart(2, '0')}`;
}
