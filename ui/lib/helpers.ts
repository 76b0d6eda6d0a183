// Money and calendar helpers shared by every screen: whole Ariary, Madagascar's calendar.

const HOUSEHOLD_TIME_ZONE = 'Indian/Antananarivo';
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
  return Math.floor(value + 0.5);
}

export function formatAriary(value?: unknown): string {
  const whole = roundHalfUp(readNumber(value));
  const digits = Math.abs(whole).toFixed(0).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return `${whole < 0 ? '-' : ''}${digits} Ar`;
}

export function toWholeAmount(value: unknown): number {
  const whole = roundHalfUp(readNumber(value));
  return whole > 0 ? whole : 0;
}

const madagascarDate = new Intl.DateTimeFormat('en-CA', {
  timeZone: HOUSEHOLD_TIME_ZONE,
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
});

export function todayInMadagascar(): string {
  const parts = Object.fromEntries(madagascarDate.formatToParts(now()).map((p) => [p.type, p.value]));
  return `${parts.year}-${parts.month}-${parts.day}`;
}

export function currentMonth(): string {
  return todayInMadagascar().slice(0, 7);
}

function noonUtc(date: string): Date {
  return new Date(`${date}T12:00:00Z`);
}

function isoDate(instant: Date): string {
  return instant.toISOString().slice(0, 10);
}

export function formatDisplayDate(date?: string | null): string {
  if (!date) return '—';
  const instant = noonUtc(date);
  if (Number.isNaN(instant.getTime())) return date;
  const [year, month, day] = isoDate(instant).split('-');
  return `${day}/${month}/${year}`;
}

export function weekStart(date: string = todayInMadagascar()): string {
  const instant = noonUtc(date);
  if (Number.isNaN(instant.getTime())) return date;
  const weekday = instant.getUTCDay() || 7;
  return isoDate(new Date(instant.getTime() - (weekday - 1) * DAY_MS));
}

export function weekEnd(date: string = todayInMadagascar()): string {
  const monday = noonUtc(weekStart(date));
  if (Number.isNaN(monday.getTime())) return date;
  return isoDate(new Date(monday.getTime() + 6 * DAY_MS));
}

export function monthRange(month: string = currentMonth()): { from: string; to: string } {
  const [year, monthNumber] = month.split('-').map(Number);
  const lastDay = new Date(Date.UTC(year, monthNumber, 0, 12));
  if (!/^\d{4}-\d{2}$/.test(month) || Number.isNaN(lastDay.getTime())) return { from: `${month}-01`, to: `${month}-31` };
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
