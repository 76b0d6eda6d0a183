import { render } from 'preact';
import { openStore } from './store/gateway';

// Placeholder until the shell lands: opens the store so the host can be exercised.
function Boot() {
  return <p>Kolvanto</p>;
}
render(<Boot />, document.getElementById('root')!);
void openStore();
