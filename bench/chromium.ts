import { resolve } from 'node:path';

/**
 * Makes the benchmarks' Chromium the one without DevTools' network domain (see
 * chromium_without_network_events.mjs), unless NETWORK_EVENTS=1 or CHROMIUM names another.
 * Benchmarks run from the project's root.
 */
export function useChromiumWithoutNetworkEvents(): void {
  if (!process.env.NETWORK_EVENTS) process.env.CHROMIUM ??= resolve('bench/chromium_without_network_events.mjs');
}
