import { useEffect, useRef, useState } from 'preact/hooks';

// The page's own yes/no, message and one-line input boxes: an embedded web view may show
// none of the browser's alert/confirm/prompt. One box at a time, queued in call order.

type Request =
  | { kind: 'confirm'; text: string; resolve: (yes: boolean) => void }
  | { kind: 'message'; text: string; resolve: () => void }
  | { kind: 'input'; text: string; initial: string; resolve: (value: string | null) => void };

const queue: Request[] = [];
let notify: (() => void) | undefined;

function enqueue(request: Request) {
  queue.push(request);
  notify?.();
}

export function askConfirm(question: string): Promise<boolean> {
  return new Promise((resolve) => enqueue({ kind: 'confirm', text: question, resolve }));
}

export function showMessage(text: string): Promise<void> {
  return new Promise((resolve) => enqueue({ kind: 'message', text, resolve }));
}

/** Resolves with the typed text, or null when the user cancels. */
export function askInput(question: string, initial = ''): Promise<string | null> {
  return new Promise((resolve) => enqueue({ kind: 'input', text: question, initial, resolve }));
}

/** Mounted once by the shell; draws the first waiting box. */
export function DialogHost() {
  const [, redraw] = useState(0);
  const [typed, setTyped] = useState('');
  const inputRef = useRef<HTMLInputElement>(null);
  const okRef = useRef<HTMLButtonElement>(null);
  const request = queue[0];

  useEffect(() => {
    notify = () => redraw((n) => n + 1);
    return () => {
      notify = undefined;
    };
  }, []);

  useEffect(() => {
    if (!request) return;
    if (request.kind === 'input') {
      setTyped(request.initial);
      setTimeout(() => inputRef.current?.focus(), 0);
    } else {
      setTimeout(() => okRef.current?.focus(), 0);
    }
  }, [request]);

  if (!request) return null;

  const finish = (confirmed: boolean) => {
    queue.shift();
    if (request.kind === 'confirm') request.resolve(confirmed);
    else if (request.kind === 'message') request.resolve();
    else request.resolve(confirmed ? typed : null);
    redraw((n) => n + 1);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      finish(false);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      finish(true);
    }
  };

  return (
    <div class="modal-backdrop dialog-layer" onKeyDown={onKeyDown}>
      <div class="modal dialog-box" role={request.kind === 'message' ? 'alertdialog' : 'dialog'} aria-modal="true" aria-labelledby="dialog-text">
        <p id="dialog-text" class="dialog-text">{request.text}</p>
        {request.kind === 'input' && (
          <input ref={inputRef} class="dialog-input" value={typed} aria-labelledby="dialog-text" onInput={(e) => setTyped(e.currentTarget.value)} />
        )}
        <div class="dialog-actions">
          {request.kind === 'confirm' && (
            <button type="button" class="btn secondary" onClick={() => finish(false)}>
              Non
            </button>
          )}
          {request.kind === 'input' && (
            <button type="button" class="btn secondary" onClick={() => finish(false)}>
              Annuler
            </button>
          )}
          <button ref={okRef} type="button" class="btn" onClick={() => finish(true)}>
            {request.kind === 'confirm' ? 'Oui' : 'OK'}
          </button>
        </div>
      </div>
    </div>
  );
}
