import { cancelReads, READ_CANCELLED, readTogether } from '../store/gateway';

/** A page's reads, one function per result it shows; a read the page does not need now is left out. */
export type Loaders<T> = { [K in keyof T]: (() => Promise<T[K]>) | undefined };

export interface LoadReceiver<T> {
  arrived<K extends keyof T>(key: K, value: T[K]): void;
  failed(error: unknown): void;
  /** Once every read of the load is over, answered or not; at once for a load with no read. */
  settled?(): void;
}

/** Unguessable, so that no other tab of the browser edition stops this one's reads by chance. */
function newCancelTag(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(12));
  return `load-${Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('')}`;
}

/**
 * Sends a page's reads together, as one round trip, and hands each result (or failure) to
 * `receiver` as it arrives. Once the returned `stop` has run — a newer load superseded this
 * one, or its page has gone — late answers are dropped, and the host is told to stop the reads
 * it has not answered yet.
 */
export function issueLoad<T>(loaders: Loaders<T>, receiver: LoadReceiver<T>): () => void {
  let current = true;
  const keys = (Object.keys(loaders) as (keyof T)[]).filter((key) => loaders[key] !== undefined);
  const cancelTag = newCancelTag();
  let unanswered = keys.length;
  const reads = readTogether(
    () =>
      keys.map((key): [keyof T, Promise<T[keyof T]>] => {
        try {
          return [key, loaders[key]!()];
        } catch (error) {
          return [key, Promise.reject(error)];
        }
      }),
    cancelTag,
  );
  for (const [key, read] of reads) {
    read
      .then(
        (value) => {
          if (current) receiver.arrived(key, value);
        },
        (error: unknown) => {
          // A stopped read is no failure: its load has been superseded.
          if (current && error !== READ_CANCELLED) receiver.failed(error);
        },
      )
      .finally(() => {
        unanswered -= 1;
        if (unanswered === 0) receiver.settled?.();
      });
  }
  if (keys.length === 0) receiver.settled?.();
  return () => {
    current = false;
    if (unanswered > 0) cancelReads(cancelTag);
  };
}
