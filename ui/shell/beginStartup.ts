// Imported first by main.tsx, so the start-up reads leave before the other modules are
// evaluated; the modules it pulls in must do no work of their own at load time.
import { beginStartup } from './startup';

beginStartup();
