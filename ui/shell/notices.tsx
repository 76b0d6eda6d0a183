import { useEffect, useState } from 'preact/hooks';

// A short line that says what just happened ("Dépense enregistrée"), read out by screen readers
// and gone after a few seconds. One line at a time: a newer one replaces the older.

const SHOWN_MS = 5000;
// A notice that must outlive a full reload of the page (after a restore) waits here.
const AFTER_RELOAD_KEY = 'kolvanto-notice';

let show: ((text: string) => void) | undefined;
let waiting = '';

export function announce(text: string): void {
  if (show) show(text);
  else waiting = text;
}

export function announceAfterReload(text: string): void {
  try {
    sessionStorage.setItem(AFTER_RELOAD_KEY, text);
  } catch {
    // Without storage the notice is simply not shown.
  }
}

function takeNoticeFromBeforeReload(): string {
  try {
    const text = sessionStorage.getItem(AFTER_RELOAD_KEY) ?? '';
    sessionStorage.removeItem(AFTER_RELOAD_KEY);
    return text;
  } catch {
    return '';
  }
}

/** Mounted once by the shell. */
export function NoticeHost() {
  const [notice, setNotice] = useState({ text: '', count: 0 });
  useEffect(() => {
    show = (text) => setNotice((current) => ({ text, count: current.count + 1 }));
    const first = waiting || takeNoticeFromBeforeReload();
    waiting = '';
    if (first) show(first);
    return () => {
      show = undefined;
    };
  }, []);
  useEffect(() => {
    if (!notice.text) return;
    const timer = setTimeout(() => setNotice((current) => ({ ...current, text: '' })), SHOWN_MS);
    return () => clearTimeout(timer);
    // Counted, not compared: the same text shown again keeps the notice up for its full time.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [notice.count]);
  return (
    <div class={notice.text ? 'toast shown' : 'toast'} role="status" aria-live="polite">
      {notice.text}
    </div>
  );
}
