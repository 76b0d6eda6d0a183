import { PendingPage } from '../shell/PendingPage';

export function ReportsPage(_props: any) {
  return <PendingPage title="Rapports & PDF" />;
}
