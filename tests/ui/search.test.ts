import { describe, expect, it } from 'vitest';
import { foldText, frenchCompare, matchesSearch, searchPattern, sortByFrench } from '../../ui/lib/search';

describe('searching as people type', () => {
  it.each([
    ['sante', 'Santé', true],
    ['ECOLAGE', 'écolage du trimestre', true],
    ['Écolage', 'ECOLAGE', true],
    ['oeuvre', 'Œuvre sociale', true],
    ['sant_', 'Santé', true],
    ['s%e', 'Santé', true],
    ['%', 'Riz', true],
    ['santé', 'Sans budget', false],
    ['a.b', 'axb', false],
    ['(', 'Riz (25 kg)', true],
    ['[', 'Riz', false],
  ])('"%s" in "%s": %s', (typed, text, found) => {
    expect(matchesSearch(searchPattern(typed), [text])).toBe(found);
  });

  it('matches any of the texts, skips absent ones, and everything when nothing is typed', () => {
    expect(matchesSearch(searchPattern('haingo'), [null, 'Riz', undefined, 'HAINGO'])).toBe(true);
    expect(matchesSearch(searchPattern('haingo'), [null, 'Riz'])).toBe(false);
    expect(matchesSearch(searchPattern(''), [])).toBe(true);
  });

  it('folds case and accents', () => {
    expect(foldText('Épargne À LA Banque')).toBe('epargne a la banque');
  });
});

describe('French order', () => {
  it('sorts accents and case beside their letters, not after z', () => {
    const names = ['Zèbre', 'avenir', 'Écolage', 'Budget', 'ecole', 'Épargne'];
    expect(sortByFrench(names, (name) => name)).toEqual(['avenir', 'Budget', 'Écolage', 'ecole', 'Épargne', 'Zèbre']);
    expect(frenchCompare('é', 'f')).toBeLessThan(0);
  });
});
