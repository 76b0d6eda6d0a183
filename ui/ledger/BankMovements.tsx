import type { PageProps } from '../shell/pageProps';

/** The movements section of the bank page (deposits and withdrawals). */
export function BankMovements(_props: PageProps) {
  return null;
}
