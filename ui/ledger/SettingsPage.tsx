import { PendingPage } from '../shell/PendingPage';

export function SettingsPage(_props: any) {
  return <PendingPage title="Configuration" />;
}
