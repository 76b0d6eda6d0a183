import { useLayoutEffect, useState } from 'preact/hooks';
import { showRefusal } from './refusals';

type Loaders<T> = { [K in keyof T]: () => Promise<T[K]> };

/**
 * Issues a page's reads together and applies each result as it arrives. A load started
 * later (new deps) supersedes the earlier one, whose late results are dropped, and so is
 * a load whose page has gone. A failed read is shown as a refusal (in French, the host's text as its details), unless the page
 * keeps quiet about failed reads (it then keeps what it showed before). The reads leave as
 * soon as the page is in the document, not after its first empty frame has been painted.
 */
export function useLoad<T extends Record<string, unknown>>(
  loaders: Loaders<T>,
  deps: unknown[],
  { quiet = false }: { quiet?: boolean } = {},
): Partial<T> {
  const [data, setData] = useState<Partial<T>>({});
  useLayoutEffect(() => {
    let current = true;
    for (const key of Object.keys(loaders) as (keyof T)[]) {
      let read: Promise<T[keyof T]>;
      try {
        read = loaders[key]();
      } catch (error) {
        read = Promise.reject(error);
      }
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
  }, deps);
  return data;
}
