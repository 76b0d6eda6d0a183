import { PendingPage } from '../shell/PendingPage';

export function ExpensesPage(_props: any) {
  return <PendingPage title="Dépenses réelles" />;
}
