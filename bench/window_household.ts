// Writes the benchmarks' household (ten years unless told), ending with the current month, into
// the data folder of the XDG config folder given as argument, through a kolvanto-web of its own.
// Run: npx vite-node bench/window_household.ts CONFIG_HOME [YEARS]
import { httpTransport, setTransport } from '../ui/store/gateway';
import { startWebHost } from '../tests/support/webHost';
import { givenHousehold, rowCount } from './household';

const configHome = process.argv[2];
const years = Number(process.argv[3] ?? 10);
if (!configHome || !(years > 0)) throw new Error('usage: window_household.ts CONFIG_HOME [YEARS]');
const host = await startWebHost({ configHome });
try {
  setTransport(httpTransport(host.origin, host.key));
  const { data } = await givenHousehold(years);
  console.log(`${rowCount(data)} rows`);
} finally {
  await host.stop();
}
