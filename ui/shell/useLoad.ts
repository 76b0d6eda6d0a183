import { useCallback, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { issueLoad, type Loaders } from './pageLoad';
import { useOpening } from './pageOpening';
import { showRefusal } from './refusals';

export interface LoadOptions {
  /** Failed reads keep what the page showed before and say nothing. */
  quiet?: boolean;
  /** Who hears of a failed read instead of the user's refusal box (the shell's start-up screen). */
  onFailure?: (error: unknown) => void;
  /** Values the reads do not use whose change reads everything again (the shell's version, after a save). */
  reloadOn?: unknown[];
}

export type Loaded<T> = Partial<T> & {
  /** Reads everything again, as a change of the dependencies would (after a save, say). */
  reload(): void;
  /**
   * For values being read elsewhere from now on (a save's own answer): the function that shows
   * them in place of these reads' results, dropping a read of them that is still under way. It
   * shows nothing once a newer load has been issued (another month, say). Given a function, it
   * makes the values from those shown at that moment.
   */
  showLater(): (values: Partial<T> | ((shown: Partial<T>) => Partial<T>)) => void;
};

/**
 * The one way a page reads what it shows. Issues the page's reads together and applies each
 * result as it arrives; what was shown stays until its replacement has arrived. `loaders` is a
 * function, so that the hooks lint checks `deps` against what it uses, as it does for an effect.
 * A load started later (new deps, a reloadOn value, or reload) supersedes the earlier one, whose
 * late results are dropped, and so is a load whose page has gone. A failed read is shown as a
 * refusal (in French, the host's text as its details), unless the page keeps quiet about failed
 * reads. The reads leave as soon as the page is in the document, not after its first empty frame
 * has been painted.
 */
export function useLoad<T extends Record<string, unknown>>(
  loaders: () => Loaders<T>,
  deps: unknown[],
  { quiet = false, onFailure = showRefusal, reloadOn = [] }: LoadOptions = {},
): Loaded<T> {
  const [data, setData] = useState<Partial<T>>({});
  const [round, setRound] = useState(0);
  // The keys shown by showLater's functions since the current load was issued.
  const shownSince = useRef(new Set<keyof T>());
  // A page being opened is shown once its first reads are in.
  const opening = useOpening();
  const firstLoad = useRef(true);
  useLayoutEffect(
    () => {
      const shown = (shownSince.current = new Set<keyof T>());
      const over = firstLoad.current ? opening.reading() : () => {};
      firstLoad.current = false;
      const stop = issueLoad(loaders(), {
        arrived: (key, value) => {
          if (!shown.has(key)) setData((previous) => ({ ...previous, [key]: value }));
        },
        failed: (error) => {
          if (!quiet) void onFailure(error);
        },
        settled: over,
      });
      return () => {
        stop();
        over();
      };
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [...deps, ...reloadOn, round],
  );
  const reload = useCallback(() => setRound((n) => n + 1), []);
  const showLater = useCallback(() => {
    const shown = shownSince.current;
    return (values: Partial<T> | ((now: Partial<T>) => Partial<T>)) => {
      if (shown !== shownSince.current) return;
      setData((previous) => {
        const next = typeof values === 'function' ? values(previous) : values;
        for (const key of Object.keys(next) as (keyof T)[]) shown.add(key);
        return { ...previous, ...next };
      });
    };
  }, []);
  return { ...data, reload, showLater };
}
