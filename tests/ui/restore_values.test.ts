import { describe, expect, it } from 'vitest';
import { isCalendarDate, restoreValueProblem, valueTest } from '../../ui/summaries/restoreValues';
import { utf8Bytes } from '../../ui/summaries/restorePlan';

const integer = { name: 'amount', type: 'INTEGER' };
const date = { name: 'due_date', type: 'TEXT' };
const text = { name: 'label', type: 'TEXT' };

describe('a restored value', () => {
  it.each<[string, { name: string; type: string }, unknown]>([
    ['a whole amount', integer, 150000],
    ['the largest exact integer', integer, Number.MAX_SAFE_INTEGER],
    ['the smallest exact integer', integer, -Number.MAX_SAFE_INTEGER],
    ['no amount (left to the table)', integer, null],
    ['a calendar date', date, '2024-02-29'],
    ['no date (left to the table)', date, null],
    ['any text in a text column', text, '1000 Ar'],
    ['a number in a text column', text, 12],
  ])('is accepted: %s', (_case, column, value) => {
    expect(restoreValueProblem('t', 1, column, value)).toBeNull();
  });

  it.each<[string, { name: string; type: string }, unknown, string]>([
    ['2^53 in an integer column', integer, 2 ** 53, '9007199254740992 n’est pas un nombre entier'],
    ['−2^53 in an integer column', integer, -(2 ** 53), '-9007199254740992 n’est pas un nombre entier'],
    ['a fraction', integer, 0.5, '0.5 n’est pas un nombre entier'],
    ['text', integer, '1000', '« 1000 » n’est pas un nombre entier'],
    ['true', integer, true, 'true n’est pas un nombre entier'],
    ['an object', integer, { a: 1 }, '{"a":1} n’est pas un nombre entier'],
    ['a month for a date', date, '2024-02', '« 2024-02 » n’est pas une date du calendrier (AAAA-MM-JJ)'],
    ['a number for a date', date, 20240201, '20240201 n’est pas une date du calendrier (AAAA-MM-JJ)'],
  ])('is refused: %s, naming table, row and column', (_case, column, value, message) => {
    expect(restoreValueProblem('debts', 3, column, value)).toBe(
      `Contenu de sauvegarde invalide : table debts, ligne 3, colonne ${column.name} : ${message}`.replace(
        'n’est pas un nombre entier',
        'n’est pas un nombre entier entre −9 007 199 254 740 991 et 9 007 199 254 740 991',
      ),
    );
  });
});

describe('a calendar date', () => {
  it.each([
    ['2024-02-29', true],
    ['2000-02-29', true],
    ['1900-02-29', false],
    ['2025-02-29', false],
    ['2025-04-31', false],
    ['2025-12-31', true],
    ['2025-13-01', false],
    ['2025-00-10', false],
    ['2025-01-00', false],
    ['2025-1-01', false],
    ['2025-01-01T00:00', false],
    ['not a date', false],
  ])('%s is %s', (value, expected) => {
    expect(isCalendarDate(value)).toBe(expected);
  });
});

describe('a column’s quick test', () => {
  const real = { name: 'rate', type: 'REAL' };
  const values: unknown[] = [
    0,
    150000,
    -3,
    0.5,
    2 ** 53,
    Number.MAX_SAFE_INTEGER,
    null,
    '1000',
    '2024-02-29',
    '2025-02-29',
    '2024-2-01',
    'x',
    true,
    {},
    [],
  ];
  it.each([integer, date, text, real, { name: 'date', type: 'TEXT' }, { name: 'count', type: 'bigint' }])(
    'agrees with the problem found for every value: %o',
    (column) => {
      const test = valueTest(column);
      for (const value of values) expect(test ? test(value) : true).toBe(restoreValueProblem('t', 1, column, value) === null);
    },
  );
  it('is left out where nothing can be wrong', () => {
    expect(valueTest(text)).toBeNull();
    expect(valueTest(integer)).not.toBeNull();
    expect(valueTest(date)).not.toBeNull();
  });
});

describe('a restore call’s rows as bytes', () => {
  it.each([
    ['nothing', ''],
    ['plain ASCII', '[[1,"Loyer",150000]]'],
    ['French accents', '[["Électricité","Dépenses à régler"]]'],
    ['the typographic apostrophe', '[["L’école"]]'],
    ['a character outside the basic plane', '[["Fête 🎉"]]'],
    ['a lone surrogate, replaced as the encoder does', '[["a\uD800b"]]'],
    ['only three-byte characters', '’’’’’’’’'],
  ])('are the text’s UTF-8: %s', (_case, text) => {
    expect([...utf8Bytes(text)]).toEqual([...new TextEncoder().encode(text)]);
  });
});
