import { describe, expect, it } from 'vitest';
import {
  AMOUNT_MISSING,
  AMOUNT_NEGATIVE,
  AMOUNT_NOT_WHOLE,
  AMOUNT_TOO_LARGE,
  AMOUNT_UNREADABLE,
  DATE_INVALID,
  DATE_MISSING,
  MONTH_INVALID,
  MONTH_MISSING,
  checkDate,
  checkMonth,
  checkRequired,
  guardAmount,
  guardDate,
  guardMonth,
  guardName,
  readTypedAmount,
  typedTotal,
} from '../../ui/lib/inputChecks';

describe('readTypedAmount', () => {
  it.each<[string, number]>([
    ['1500000', 1_500_000],
    ['1.500.000', 1_500_000],
    ['1 500 000', 1_500_000],
    ['1\u00a0500\u00a0000', 1_500_000],
    ['1\u202f500\u202f000', 1_500_000],
    ['  1.500.000 Ar ', 1_500_000],
    ['1.500', 1500],
    ['950', 950],
    ['0', 0],
    ['-0', 0],
    ['007', 7],
    ['9007199254740991', 9_007_199_254_740_991],
    ['9.007.199.254.740.991', 9_007_199_254_740_991],
  ])('reads %j as %d Ar', (typed, amount) => {
    expect(readTypedAmount(typed)).toEqual({ amount });
  });

  it.each<[string, string]>([
    ['', AMOUNT_MISSING],
    ['   ', AMOUNT_MISSING],
    ['12,5', AMOUNT_NOT_WHOLE],
    ['12.5', AMOUNT_NOT_WHOLE],
    ['1500.50', AMOUNT_NOT_WHOLE],
    ['1 500,50', AMOUNT_NOT_WHOLE],
    ['1e21', AMOUNT_UNREADABLE],
    ['abc', AMOUNT_UNREADABLE],
    ['12 34', AMOUNT_UNREADABLE],
    ['1.50.000', AMOUNT_UNREADABLE],
    ['Infinity', AMOUNT_UNREADABLE],
    ['0x10', AMOUNT_UNREADABLE],
    ['-20', AMOUNT_NEGATIVE],
    ['\u22125000', AMOUNT_NEGATIVE],
    ['99999999999999999', AMOUNT_TOO_LARGE],
    ['9007199254740992', AMOUNT_TOO_LARGE],
  ])('refuses %j with a French message, never a rounded figure', (typed, error) => {
    expect(readTypedAmount(typed)).toEqual({ error });
  });

  it('lets an optional field read empty as the given amount', () => {
    expect(readTypedAmount(' ', 0)).toEqual({ amount: 0 });
    expect(readTypedAmount('12,5', 0)).toEqual({ error: AMOUNT_NOT_WHOLE });
  });

  it('totals typed lines, counting what cannot be read yet as 0', () => {
    expect(typedTotal(['1.500', '', '12,5', '2 000'])).toBe(3500);
  });
});

describe('checkDate', () => {
  it.each<[string, string | null]>([
    ['2026-01-01', null],
    ['2024-02-29', null],
    ['1900-01-01', null],
    ['2100-12-31', null],
    ['', DATE_MISSING],
    ['20261-01-01', DATE_INVALID],
    ['1899-12-31', DATE_INVALID],
    ['2101-01-01', DATE_INVALID],
    ['2025-02-29', DATE_INVALID],
    ['2100-02-29', DATE_INVALID],
    ['2025-04-31', DATE_INVALID],
    ['2025-13-01', DATE_INVALID],
    ['2025-00-10', DATE_INVALID],
    ['2025-01-00', DATE_INVALID],
    ['01/01/2026', DATE_INVALID],
    ['2025-1-1', DATE_INVALID],
  ])('%j → %s', (date, expected) => {
    expect(checkDate(date)).toBe(expected);
  });
});

describe('checkMonth', () => {
  it.each<[string, string | null]>([
    ['2026-12', null],
    ['1900-01', null],
    ['', MONTH_MISSING],
    ['20261-01', MONTH_INVALID],
    ['2026-13', MONTH_INVALID],
    ['2101-01', MONTH_INVALID],
    ['2026', MONTH_INVALID],
  ])('%j → %s', (month, expected) => {
    expect(checkMonth(month)).toBe(expected);
  });
});

describe('checkRequired', () => {
  it.each<[string, string | null]>([
    ['Rakoto', null],
    [' a ', null],
    ['', 'Nom ?'],
    ['   ', 'Nom ?'],
    ['\u00a0\t\n', 'Nom ?'],
  ])('%j → %s', (text, expected) => {
    expect(checkRequired(text, 'Nom ?')).toBe(expected);
  });
});

describe('the data operations’ guards', () => {
  // eslint-disable-next-line no-loss-of-precision -- beyond the integers a double holds, on purpose
  it.each<[unknown]>([[1e21], [99999999999999999], [12.5], [-1], [Number.NaN], ['1500'], [undefined]])('refuse the amount %j', (amount) => {
    expect(() => guardAmount(amount)).toThrow(/^Valeur refusée : le montant doit être un nombre entier d’Ariary/);
  });

  it('let a whole amount through, 0 and the largest one included', () => {
    expect(() => guardAmount(0)).not.toThrow();
    expect(() => guardAmount(Number.MAX_SAFE_INTEGER)).not.toThrow();
  });

  it.each<[unknown]>([['20261-01-01'], ['2025-02-30'], [''], [null]])('refuse the date %j', (date) => {
    expect(() => guardDate(date)).toThrow(/^Valeur refusée : Saisissez une date réelle/);
  });

  it.each<[unknown]>([[''], ['2026-13'], [undefined]])('refuse the month %j', (month) => {
    expect(() => guardMonth(month)).toThrow(/^Valeur refusée : Choisissez un mois réel/);
  });

  it('refuse a name of spaces with the given message', () => {
    expect(() => guardName('  ', 'Saisissez le nom du membre.')).toThrow('Saisissez le nom du membre.');
    expect(() => guardName('Vola', 'x')).not.toThrow();
  });
});
