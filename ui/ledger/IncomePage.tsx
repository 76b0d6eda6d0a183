import { PendingPage } from '../shell/PendingPage';

export function IncomePage(_props: any) {
  return <PendingPage title="Sources de revenus" />;
}
