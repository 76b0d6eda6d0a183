// Writes the benchmarks' ten-year household, ending with the current month, into the data
// folder of the XDG config folder given as argument, through a kolvanto-web of its own.
// Run: npx vite-node bench/window_household.ts CONFIG_HOME
import { httpTransport, setTransport } from '../ui/store/gateway';
import { startWebHost } from '../tests/support/webHost';
import { givenHousehold, rowCount } from './household';

const configHome = process.argv[2];
if (!configHome) throw new Error('usage: window_household.ts CONFIG_HOME');
const host = await startWebHost({ configHome });
try {
  setTransport(httpTransport(host.origin, host.key));
  const { data } = await givenHousehold(10);
  console.log(`${rowCount(data)} rows`);
} finally {
  await host.stop();
}
