import { PendingPage } from '../shell/PendingPage';

export function BankPage(_props: any) {
  return <PendingPage title="Épargne à la banque" />;
}
