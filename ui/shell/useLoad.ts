import { useLayoutEffect, useState } from 'preact/hooks';
import { readTogether } from '../store/gateway';
import { showRefusal } from './refusals';

type Loaders<T> = { [K in keyof T]: () => Promise<T[K]> };

/**
 * Issues a page's reads together and applies each result as it arrives. `loaders` is a function,
 * so that the hooks lint checks `deps` against what it uses, as it does for an effect; a change of a
 * `reloadOn` value (the shell's version, after a save) reads everything again too. A load started later
 * supersedes the earlier one, whose late results are dropped, and so is a load whose page has gone.
 * A failed read is shown as a refusal (in French, the host's text as its details), unless the page
 * keeps quiet about failed reads (it then keeps what it showed before). The reads leave as soon as
 * the page is in the document, not after its first empty frame has been painted, and together, as
 * one round trip.
 */
export function useLoad<T extends Record<string, unknown>>(
  loaders: () => Loaders<T>,
  deps: unknown[],
  { quiet = false, reloadOn = [] }: { quiet?: boolean; reloadOn?: unknown[] } = {},
): Partial<T> {
  const [data, setData] = useState<Partial<T>>({});
  useLayoutEffect(() => {
    let current = true;
    const reads = readTogether(() => {
      const named = loaders();
      return (Object.keys(named) as (keyof T)[]).map((key): [keyof T, Promise<T[keyof T]>] => {
        try {
          return [key, named[key]()];
        } catch (error) {
          return [key, Promise.reject(error)];
        }
      });
    });
    for (const [key, read] of reads) {
      read.then(
        (value) => {
          if (current) setData((previous) => ({ ...previous, [key]: value }));
        },
        (error) => {
          if (current && !quiet) void showRefusal(error);
        },
      );
    }
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [...deps, ...reloadOn]);
  return data;
}
