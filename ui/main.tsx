import './shell/beginStartup';
import { render } from 'preact';
import { AppShell } from './shell/AppShell';
import './styles.css';

render(<AppShell />, document.getElementById('root')!);
