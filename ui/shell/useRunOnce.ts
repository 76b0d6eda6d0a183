import { useRef, useState } from 'preact/hooks';

/**
 * Wraps an action so that presses made while it runs are ignored: a save runs once however fast
 * the user presses. `busy` lets the button show that it is working.
 */
export function useRunOnce(): { busy: boolean; runOnce: (action: () => Promise<void>) => Promise<void> } {
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const runOnce = async (action: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await action();
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  return { busy, runOnce };
}
