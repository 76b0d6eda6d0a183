import { describe, expect, it } from 'vitest';
import { daysInMonth, longDateLabel, monthLabel, readTypedDate, shiftMonth, weekdayIndex } from '../../ui/lib/frenchCalendar';

describe('French month and day names', () => {
  it.each([
    ['2026-12', 'décembre 2026'],
    ['2027-02', 'février 2027'],
    ['2026-08', 'août 2026'],
    ['2026-13', '2026-13'],
    ['', ''],
  ])('names %s as "%s"', (month, label) => {
    expect(monthLabel(month)).toBe(label);
  });

  it.each([
    ['2026-12', 1, '2027-01'],
    ['2026-01', -1, '2025-12'],
    ['2026-03', -15, '2024-12'],
    ['2026-03', 12, '2027-03'],
    ['0001-01', 0, '0001-01'],
  ])('moves %s by %i months to %s', (month, count, moved) => {
    expect(shiftMonth(month, count)).toBe(moved);
  });

  it('knows month lengths, leap years included, and Monday as the first weekday', () => {
    expect([daysInMonth('2024-02'), daysInMonth('2025-02'), daysInMonth('2026-12'), daysInMonth('2026-04')]).toEqual([29, 28, 31, 30]);
    expect(weekdayIndex('2026-12-14')).toBe(0);
    expect(weekdayIndex('2026-12-20')).toBe(6);
    expect(longDateLabel('2026-03-05')).toBe('jeudi 5 mars 2026');
  });
});

describe('reading a typed date', () => {
  it.each([
    ['05/03/2026', '2026-03-05'],
    ['5/3/2026', '2026-03-05'],
    [' 05.03.2026 ', '2026-03-05'],
    ['5-3-2026', '2026-03-05'],
    ['2026-03-05', '2026-03-05'],
    ['5 mars 2026', '2026-03-05'],
    ['1er mai 2026', '2026-05-01'],
    ['29/02/2024', '2024-02-29'],
  ])('reads "%s" as %s', (typed, date) => {
    expect(readTypedDate(typed)).toBe(date);
  });

  it.each(['', '29/02/2025', '31/04/2026', '03/2026', '5/13/2026', '0/1/2026', '12/15/2026', 'demain', '5 ma 2026', '2026-3'])(
    'refuses "%s"',
    (typed) => {
      expect(readTypedDate(typed)).toBeNull();
    },
  );
});
