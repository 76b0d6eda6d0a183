import { announce } from './notices';

// Says where a file handed to the user went. The desktop window asks for the place itself and
// tells the page the chosen path once the file is written; a browser keeps that to itself, so
// the notice names the file.

const SAVED_EVENT = 'kolvanto-file-saved';
// Sent instead when the user cancels the dialog or the file cannot be written.
const NOT_SAVED_EVENT = 'kolvanto-file-not-saved';

function inDesktopWindow(): boolean {
  return Boolean(globalThis.webkit?.messageHandlers?.kolvanto);
}

/** Call right after the file was handed over: "Sauvegarde enregistrée : …". */
export function announceSavedFile(what: string, fileName: string): void {
  if (!inDesktopWindow()) {
    announce(`${what} : ${fileName}`);
    return;
  }
  const onSaved = (event: Event) => {
    stop();
    announce(`${what} : ${(event as CustomEvent<string>).detail}`);
  };
  const stop = () => {
    window.removeEventListener(SAVED_EVENT, onSaved);
    window.removeEventListener(NOT_SAVED_EVENT, stop);
  };
  window.addEventListener(SAVED_EVENT, onSaved);
  window.addEventListener(NOT_SAVED_EVENT, stop);
}
