// The one way the page gives the user a file: the desktop host catches the download and
// stores it; the browser edition uses the browser's own download.

function decodeBase64(body: string): Uint8Array<ArrayBuffer> {
  const text = atob(body);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return bytes;
}

/** Starts a download of the given base64 body under the given name and returns at once. */
export function saveDownload(fileName: string, mimeType: string, base64Body: string): void {
  offerFile(fileName, mimeType, [decodeBase64(base64Body)]);
}

/**
 * The same for a body already in memory: bytes, or texts, which the file holds in UTF-8. A
 * large file made in the page comes here directly, without a base64 round trip.
 */
export function offerFile(fileName: string, mimeType: string, parts: BlobPart[]): void {
  const blob = new Blob(parts, { type: mimeType });
  const address = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = address;
  link.download = fileName;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(address), 1000);
}

/** Base64 of raw bytes, in slices so a large file does not overflow the argument list. */
export function toBase64(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}
