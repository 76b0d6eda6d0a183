import { describe, expect, it } from 'vitest';
import { takePageKey } from '../../ui/store/pageKey';

const KEY = 'ab'.repeat(32);

/** An address bar, a history and a tab's storage, as the page sees them. */
function givenTab(address: string, stored?: string) {
  const url = new URL(address);
  const items = new Map<string, string>(stored ? [['kolvanto-key', stored]] : []);
  const tab = {
    location: { hash: url.hash, pathname: url.pathname, search: url.search },
    history: {
      state: { page: 1 },
      replaced: [] as unknown[][],
      replaceState(...args: unknown[]) {
        tab.history.replaced.push(args);
      },
    },
    storage: { getItem: (name: string) => items.get(name) ?? null, setItem: (name: string, value: string) => void items.set(name, value) },
    items,
  };
  return tab;
}

describe('the page’s key', () => {
  it('is taken from the fragment, kept for the tab and removed from the address', () => {
    const tab = givenTab(`http://127.0.0.1:8123/budgets?x=1#key=${KEY}`);
    expect(takePageKey(tab)).toBe(KEY);
    expect(tab.items.get('kolvanto-key')).toBe(KEY);
    expect(tab.history.replaced).toEqual([[{ page: 1 }, '', '/budgets?x=1']]);
  });

  it('replaces an older key kept by the tab', () => {
    const tab = givenTab(`http://127.0.0.1:8123/#key=${KEY}`, 'cd'.repeat(32));
    expect(takePageKey(tab)).toBe(KEY);
    expect(tab.items.get('kolvanto-key')).toBe(KEY);
  });

  it('comes from the tab after a reload, the address untouched', () => {
    const tab = givenTab('http://127.0.0.1:8123/', KEY);
    expect(takePageKey(tab)).toBe(KEY);
    expect(tab.history.replaced).toEqual([]);
  });

  it.each([
    ['no fragment', 'http://127.0.0.1:8123/'],
    ['a key in the query', `http://127.0.0.1:8123/?key=${KEY}`],
    ['a key too short', `http://127.0.0.1:8123/#key=${KEY.slice(2)}`],
    ['a key with other letters', `http://127.0.0.1:8123/#key=${'zz'.repeat(32)}`],
  ])('is missing with %s and nothing kept', (_case, address) => {
    const tab = givenTab(address);
    expect(takePageKey(tab)).toBeUndefined();
    expect(tab.items.size).toBe(0);
    expect(tab.history.replaced).toEqual([]);
  });
});
