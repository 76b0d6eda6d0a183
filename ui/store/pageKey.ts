// The browser edition's key. The printed address carries it in its fragment (#key=…), which the
// browser never sends to any server nor as a referrer. The page keeps it for this tab only and
// takes it out of the address bar at once, so a copied address or a later look at the tab
// holds no key; each start of the host makes a new one, so an old address opens nothing.

const STORAGE_NAME = 'kolvanto-key';
const FRAGMENT = /(?:^#|&)key=([0-9a-f]{64})(?:&|$)/;

interface KeyPlaces {
  location: Pick<Location, 'hash' | 'pathname' | 'search'>;
  history: Pick<History, 'replaceState' | 'state'>;
  storage: Pick<Storage, 'getItem' | 'setItem'>;
}

/** The key from the address (kept for the tab, then removed from the address) or from the tab. */
export function takePageKey(places: KeyPlaces): string | undefined {
  const found = FRAGMENT.exec(places.location.hash);
  if (found) {
    try {
      places.storage.setItem(STORAGE_NAME, found[1]);
    } catch {
      // Storage refused (a private mode): the key still serves this page's life.
    }
    places.history.replaceState(places.history.state, '', places.location.pathname + places.location.search);
    return found[1];
  }
  try {
    return places.storage.getItem(STORAGE_NAME) ?? undefined;
  } catch {
    return undefined;
  }
}

let taken: { key: string | undefined } | undefined;

/** The key of this page, read once per page life. */
export function pageKey(): string | undefined {
  taken ??= { key: takePageKey({ location: window.location, history: window.history, storage: window.sessionStorage }) };
  return taken.key;
}
