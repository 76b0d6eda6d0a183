import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { keepFocusInside } from './focus';

// The page's own yes/no, message and one-line input boxes: an embedded web view may show
// none of the browser's alert/confirm/prompt. One box at a time, queued in call order.

type Request = { id?: number } & (
  | { kind: 'confirm'; text: string; resolve: (yes: boolean) => void }
  | { kind: 'message'; text: string; resolve: () => void }
  | { kind: 'input'; text: string; initial: string; resolve: (value: string | null) => void }
);

const queue: Request[] = [];
let notify: (() => void) | undefined;
let requestCount = 0;

function enqueue(request: Request) {
  request.id = ++requestCount;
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
  useEffect(() => {
    notify = () => redraw((n) => n + 1);
    // A box asked for before the host was drawn is shown now.
    if (queue.length) notify();
    return () => {
      notify = undefined;
    };
  }, []);

  const request = queue[0];
  if (!request) return null;
  const finish = (answer: { confirmed: boolean; typed?: string }) => {
    if (queue[0] !== request) return;
    queue.shift();
    if (request.kind === 'confirm') request.resolve(answer.confirmed);
    else if (request.kind === 'message') request.resolve();
    else request.resolve(answer.confirmed ? (answer.typed ?? '') : null);
    redraw((n) => n + 1);
  };
  return <DialogBox key={request.id} request={request} finish={finish} />;
}

function DialogBox({ request, finish }: { request: Request; finish: (answer: { confirmed: boolean; typed?: string }) => void }) {
  const [typed, setTyped] = useState(request.kind === 'input' ? request.initial : '');
  const textId = `dialog-text-${request.id}`;
  const boxRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const okRef = useRef<HTMLButtonElement>(null);
  const typedRef = useRef(typed);
  typedRef.current = typed;

  // Focus moves into the box before it is painted and goes back where it was once it is answered.
  useLayoutEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    if (inputRef.current) {
      inputRef.current.focus();
      inputRef.current.select();
    } else okRef.current?.focus();
    return () => {
      if (before && before.isConnected && typeof before.focus === 'function') before.focus();
    };
  }, []);

  // Listening on the document keeps Enter and Escape working even when focus has left the box.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        finish({ confirmed: false });
      } else if (event.key === 'Enter') {
        // A focused button answers with its own meaning ("Non" stays "Non").
        if (event.target instanceof HTMLButtonElement && boxRef.current?.contains(event.target)) return;
        event.preventDefault();
        event.stopPropagation();
        finish({ confirmed: true, typed: inputRef.current?.value ?? typedRef.current });
      } else if (event.key === 'Tab') {
        keepFocusInside(event, boxRef.current);
      }
    };
    document.addEventListener('keydown', onKey, true);
    return () => document.removeEventListener('keydown', onKey, true);
  }, [finish]);

  const cancelLabel = request.kind === 'confirm' ? 'Non' : request.kind === 'input' ? 'Annuler' : null;
  return (
    <div class="modal-backdrop dialog-layer">
      <div
        ref={boxRef}
        class="modal dialog-box"
        role={request.kind === 'message' ? 'alertdialog' : 'dialog'}
        aria-modal="true"
        aria-labelledby={textId}
      >
        <p id={textId} class="dialog-text">
          {request.text}
        </p>
        {request.kind === 'input' && (
          <input
            ref={inputRef}
            class="dialog-input"
            type="text"
            value={typed}
            aria-labelledby={textId}
            onInput={(event) => setTyped(event.currentTarget.value)}
          />
        )}
        <div class="dialog-actions">
          {cancelLabel && (
            <button type="button" class="btn secondary" onClick={() => finish({ confirmed: false })}>
              {cancelLabel}
            </button>
          )}
          <button
            ref={okRef}
            type="button"
            class="btn"
            onClick={() => finish({ confirmed: true, typed: inputRef.current?.value ?? typedRef.current })}
          >
            {request.kind === 'confirm' ? 'Oui' : 'OK'}
          </button>
        </div>
      </div>
    </div>
  );
}
