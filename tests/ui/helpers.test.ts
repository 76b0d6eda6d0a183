import { afterEach, describe, expect, it } from 'vitest';
import {
  addDays,
  addMonths,
  budgetNatureLabel,
  currentMonth,
  expenseNatureLabel,
  formatAriary,
  formatDisplayDate,
  monthRange,
  setClock,
  sourceTypeLabel,
  todayInMadagascar,
  toWholeAmount,
  weekEnd,
  weekStart,
} from '../../ui/lib/helpers';

const at = (iso: string) => () => new Date(iso);

afterEach(() => setClock(() => new Date()));

describe('formatAriary', () => {
  it.each<[unknown, string]>([
    [0, '0 Ar'],
    [950, '950 Ar'],
    [999, '999 Ar'],
    [1000, '1.000 Ar'],
    [1234567, '1.234.567 Ar'],
    [12345678901, '12.345.678.901 Ar'],
    [-45000, '-45.000 Ar'],
    [-250000, '-250.000 Ar'],
    [-1, '-1 Ar'],
    [1499.5, '1.500 Ar'],
    [2.5, '3 Ar'],
    [-2.5, '-2 Ar'],
    [-2.6, '-3 Ar'],
    [-0.4, '0 Ar'],
    ['2500', '2.500 Ar'],
    ['  2500 ', '2.500 Ar'],
    ['1500.5', '1.501 Ar'],
    [undefined, '0 Ar'],
    [null, '0 Ar'],
    ['', '0 Ar'],
    ['   ', '0 Ar'],
    ['abc', '0 Ar'],
    ['12,5', '0 Ar'],
    [Number.NaN, '0 Ar'],
  ])('%j gives %s', (value, shown) => {
    expect(formatAriary(value)).toBe(shown);
  });

  it.each([0, 7, 999, 1000, 65432, 1234567, 12345678901, -45000, -9876543210])(
    '%d matches French whole-number formatting with "." groups',
    (value) => {
      const french = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 0 })
        .format(value)
        .replace(/\u202f/g, '.')
        .replace('\u2212', '-');
      expect(formatAriary(value)).toBe(`${french} Ar`);
    },
  );
});

describe('toWholeAmount', () => {
  it.each<[unknown, number]>([
    ['1500', 1500],
    ['1500.5', 1501],
    ['-20', 0],
    ['', 0],
    ['abc', 0],
    [0.4, 0],
    ['12,5', 0],
    ['12.5', 13],
    [' 42 ', 42],
    [2.5, 3],
    [1499.5, 1500],
    [0.49999999999999994, 0],
    [undefined, 0],
  ])('%j gives %d', (value, whole) => {
    expect(toWholeAmount(value)).toBe(whole);
  });
});

describe('today in Madagascar', () => {
  it.each([
    ['2025-01-31T22:30:00Z', '2025-02-01', '2025-02'],
    ['2025-01-31T20:59:00Z', '2025-01-31', '2025-01'],
    ['2025-01-31T21:00:00Z', '2025-02-01', '2025-02'],
    ['2024-12-31T21:00:00Z', '2025-01-01', '2025-01'],
    ['2024-02-28T23:59:59Z', '2024-02-29', '2024-02'],
  ])('at %s it is %s in month %s', (instant, today, month) => {
    setClock(at(instant));
    expect(todayInMadagascar()).toBe(today);
    expect(currentMonth()).toBe(month);
  });

  it.each(['UTC', 'America/Los_Angeles', 'Pacific/Kiritimati'])('ignores the computer’s own zone (%s)', (zone) => {
    const before = process.env.TZ;
    process.env.TZ = zone;
    try {
      setClock(at('2025-01-31T22:30:00Z'));
      expect(todayInMadagascar()).toBe('2025-02-01');
      expect(formatDisplayDate('2025-03-07')).toBe('07/03/2025');
      expect(weekStart('2025-03-09')).toBe('2025-03-03');
    } finally {
      if (before === undefined) delete process.env.TZ;
      else process.env.TZ = before;
    }
  });

  it('reads the clock again on every call', () => {
    setClock(at('2025-03-05T08:00:00Z'));
    expect(weekStart()).toBe('2025-03-03');
    expect(weekEnd()).toBe('2025-03-09');
    expect(monthRange()).toEqual({ from: '2025-03-01', to: '2025-03-31' });
    setClock(at('2025-03-31T21:30:00Z'));
    expect(currentMonth()).toBe('2025-04');
    expect(monthRange()).toEqual({ from: '2025-04-01', to: '2025-04-30' });
    expect(weekStart()).toBe('2025-03-31');
  });
});

describe('formatDisplayDate', () => {
  it.each<[string | null | undefined, string]>([
    ['2025-03-07', '07/03/2025'],
    ['2024-12-31', '31/12/2024'],
    ['2024-02-29', '29/02/2024'],
    ['', '—'],
    [undefined, '—'],
    [null, '—'],
  ])('%j shows as %s', (date, shown) => {
    expect(formatDisplayDate(date)).toBe(shown);
  });

  it('never turns text that is no date into another day', () => {
    expect(formatDisplayDate('2025-02-30')).toBe('2025-02-30');
  });
});

describe('weeks run Monday to Sunday', () => {
  it.each([
    ['2025-03-05', '2025-03-03', '2025-03-09'],
    ['2025-03-09', '2025-03-03', '2025-03-09'],
    ['2025-03-03', '2025-03-03', '2025-03-09'],
    ['2025-01-01', '2024-12-30', '2025-01-05'],
    ['2025-12-31', '2025-12-29', '2026-01-04'],
    ['2024-02-29', '2024-02-26', '2024-03-03'],
  ])('%s lies in %s … %s', (date, monday, sunday) => {
    expect(weekStart(date)).toBe(monday);
    expect(weekEnd(date)).toBe(sunday);
  });
});

describe('monthRange', () => {
  it.each([
    ['2024-02', '2024-02-01', '2024-02-29'],
    ['2025-02', '2025-02-01', '2025-02-28'],
    ['2100-02', '2100-02-01', '2100-02-28'],
    ['2000-02', '2000-02-01', '2000-02-29'],
    ['2025-04', '2025-04-01', '2025-04-30'],
    ['2025-12', '2025-12-01', '2025-12-31'],
    ['2025-01', '2025-01-01', '2025-01-31'],
  ])('%s runs from %s to %s', (month, from, to) => {
    expect(monthRange(month)).toEqual({ from, to });
  });
});

describe('labels', () => {
  it.each([
    ['debt_paid_to_family', 'Dette payée à la famille'],
    ['bank_withdrawal', 'Retrait bancaire'],
    ['other', 'Autre revenu'],
    ['monthly_income', 'Revenu mensuel'],
    ['anything', 'Revenu mensuel'],
  ])('source type %s reads %s', (value, label) => {
    expect(sourceTypeLabel(value)).toBe(label);
  });

  it.each([
    ['debt', 'Dette à payer'],
    ['saving', 'Épargne'],
    ['expense', 'Dépense'],
    ['', 'Dépense'],
  ])('budget nature %j reads %s', (value, label) => {
    expect(budgetNatureLabel(value)).toBe(label);
  });

  it.each([
    ['family_debt', 'La famille doit payer'],
    ['saving', 'Épargne à la banque'],
    ['expense', 'Dépense payée'],
    ['debt', 'Dépense payée'],
  ])('expense nature %s reads %s', (value, label) => {
    expect(expenseNatureLabel(value)).toBe(label);
  });
});

describe('stepping through the calendar', () => {
  it.each<[string, number, string]>([
    ['2025-03-01', -1, '2025-02-28'],
    ['2024-02-28', 1, '2024-02-29'],
    ['2025-12-31', 1, '2026-01-01'],
    ['2025-03-05', -7, '2025-02-26'],
    ['2025-03-05', 0, '2025-03-05'],
    ['pas une date', 1, 'pas une date'],
  ])('%s moved by %i day(s) is %s', (date, days, moved) => {
    expect(addDays(date, days)).toBe(moved);
  });

  it.each<[string, number, string]>([
    ['2025-01', -1, '2024-12'],
    ['2025-12', 1, '2026-01'],
    ['2025-03', -15, '2023-12'],
    ['2025-03', 0, '2025-03'],
    ['2025-13', 1, '2025-13'],
    ['', 1, ''],
  ])('%s moved by %i month(s) is %s', (month, months, moved) => {
    expect(addMonths(month, months)).toBe(moved);
  });
});
