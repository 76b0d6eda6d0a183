import { PendingPage } from '../shell/PendingPage';

export function DashboardPage(_props: any) {
  return <PendingPage title="Tableau de bord" />;
}
