import { useRef, useState } from 'preact/hooks';

export interface Action<A extends unknown[]> {
  /** Starts the work unless a run of it is under way; a press meanwhile does nothing. */
  run: (...args: A) => Promise<void>;
  /** True from the press until the work has ended, however it ended. */
  busy: boolean;
  /** Whether the run under way was started for this subject (its first argument), e.g. one row's button. */
  runningFor: (subject: A[0]) => boolean;
}

/**
 * One writing action of a page (a save, a confirmed deletion, a backup…) that runs once however
 * fast the user presses. The guard is a ref, set in the press itself: a second click or Enter that
 * arrives before the button is drawn disabled is refused as well.
 */
export function useAction<A extends unknown[]>(work: (...args: A) => unknown): Action<A> {
  const running = useRef(false);
  const [current, setCurrent] = useState<{ subject: A[0] } | null>(null);
  const run = async (...args: A) => {
    if (running.current) return;
    running.current = true;
    setCurrent({ subject: args[0] });
    try {
      await work(...args);
    } finally {
      running.current = false;
      setCurrent(null);
    }
  };
  return { run, busy: current !== null, runningFor: (subject) => current !== null && current.subject === subject };
}
