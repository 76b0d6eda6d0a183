import { readTogether } from '../store/gateway';

/** A page's reads, one function per result it shows; a read the page does not need now is left out. */
export type Loaders<T> = { [K in keyof T]: (() => Promise<T[K]>) | undefined };

export interface LoadReceiver<T> {
  arrived<K extends keyof T>(key: K, value: T[K]): void;
  failed(error: unknown): void;
}

/**
 * Sends a page's reads together, as one round trip, and hands each result (or failure) to
 * `receiver` as it arrives. Once the returned `stop` has run — a newer load superseded this
 * one, or its page has gone — late answers are dropped.
 */
export function issueLoad<T>(loaders: Loaders<T>, receiver: LoadReceiver<T>): () => void {
  let current = true;
  const keys = (Object.keys(loaders) as (keyof T)[]).filter((key) => loaders[key] !== undefined);
  const reads = readTogether(() =>
    keys.map((key): [keyof T, Promise<T[keyof T]>] => {
      try {
        return [key, loaders[key]!()];
      } catch (error) {
        return [key, Promise.reject(error)];
      }
    }),
  );
  for (const [key, read] of reads) {
    read.then(
      (value) => {
        if (current) receiver.arrived(key, value);
      },
      (error: unknown) => {
        if (current) receiver.failed(error);
      },
    );
  }
  return () => {
    current = false;
  };
}
