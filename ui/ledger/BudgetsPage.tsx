import { PendingPage } from '../shell/PendingPage';

export function BudgetsPage(_props: any) {
  return <PendingPage title="Budgets mensuels" />;
}
