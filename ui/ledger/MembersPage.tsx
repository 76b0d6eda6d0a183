import { PendingPage } from '../shell/PendingPage';

export function MembersPage(_props: any) {
  return <PendingPage title="Les membres de la famille" />;
}
