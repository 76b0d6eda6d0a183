import { useCallback, useLayoutEffect, useState } from 'preact/hooks';
import { issueLoad, type Loaders } from './pageLoad';
import { showRefusal } from './refusals';

export interface LoadOptions {
  /** Failed reads keep what the page showed before and say nothing. */
  quiet?: boolean;
  /** Who hears of a failed read instead of the user's refusal box (the shell's start-up screen). */
  onFailure?: (error: unknown) => void;
}

export type Loaded<T> = Partial<T> & {
  /** Reads everything again, as a change of the dependencies would (after a save, say). */
  reload(): void;
};

/**
 * The one way a page reads what it shows. Issues the page's reads together and applies each
 * result as it arrives; what was shown stays until its replacement has arrived. A load started
 * later (new deps, or reload) supersedes the earlier one, whose late results are dropped, and
 * so is a load whose page has gone. A failed read is shown as a refusal (in French, the host's
 * text as its details), unless the page keeps quiet about failed reads. The reads leave as soon
 * as the page is in the document, not after its first empty frame has been painted.
 */
export function useLoad<T extends Record<string, unknown>>(
  loaders: Loaders<T>,
  deps: unknown[],
  { quiet = false, onFailure = showRefusal }: LoadOptions = {},
): Loaded<T> {
  const [data, setData] = useState<Partial<T>>({});
  const [round, setRound] = useState(0);
  useLayoutEffect(
    () =>
      issueLoad(loaders, {
        arrived: (key, value) => setData((previous) => ({ ...previous, [key]: value })),
        failed: (error) => {
          if (!quiet) void onFailure(error);
        },
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [...deps, round],
  );
  const reload = useCallback(() => setRound((n) => n + 1), []);
  return { ...data, reload };
}
