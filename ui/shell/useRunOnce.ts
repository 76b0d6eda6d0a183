import { useAction } from './useAction';

/**
 * The same once-only guard as useAction, for a page that hands the work over at the press:
 * presses made while it runs are ignored, and `busy` lets the button show that it is working.
 */
export function useRunOnce(): { busy: boolean; runOnce: (action: () => Promise<void>) => Promise<void> } {
  const { busy, run } = useAction((action: () => Promise<void>) => action());
  return { busy, runOnce: run };
}
