import { announce } from './notices';

// Says where a file handed to the user went. The desktop window asks for the place itself and
// tells the page the chosen path once the file is written; a browser keeps that to itself, so
// the notice names the file.

const SAVED_EVENT = 'kolvanto-file-saved';

function inDesktopWindow(): boolean {
  return Boolean((globalThis as any).webkit?.messageHandlers?.kolvanto);
}

/** Call right after the file was handed over: "Sauvegarde enregistrée : …". */
export function announceSavedFile(what: string, fileName: string): void {
  if (!inDesktopWindow()) {
    announce(`${what} : ${fileName}`);
    return;
  }
  const onSaved = (event: Event) => {
    const path = (event as CustomEvent<string>).detail;
    announce(`${what} : ${path}`);
  };
  window.addEventListener(SAVED_EVENT, onSaved, { once: true });
}
