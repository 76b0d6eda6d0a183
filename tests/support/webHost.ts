import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { httpTransport, setTransport } from '../../ui/store/gateway';

export interface WebHost {
  /** The address kolvanto-web printed, with its key in the fragment: http://127.0.0.1:PORT/#key=SECRET */
  address: string;
  origin: string;
  key: string;
  /** The temporary XDG config folder the host keeps its data folder in. */
  configHome: string;
  process: ChildProcess;
  stop(): Promise<void>;
}

export const webBinary = resolve(process.env.KOLVANTO_WEB ?? 'build/kolvanto-web');
/** The Windows edition under Wine: its files have no mode bits and its paths are Windows paths. */
export const windowsHost = webBinary.endsWith('.exe');

/**
 * How to start the host with its data folder inside `configHome`. The Windows edition
 * (KOLVANTO_WEB=…/kolvanto-web.exe) runs under Wine, in a prefix prepared by
 * tests/windows/prefix.sh whose roaming application-data folder is the Windows path in
 * KOLVANTO_TEST_ROAMING; Wine reaches the Linux folder as drive Z:.
 */
function hostCommand(configHome: string, args: string[]) {
  if (webBinary.endsWith('.exe')) {
    const roaming = 'Z:' + configHome.replaceAll('/', '\\');
    return {
      file: process.env.KOLVANTO_WINE ?? 'wine',
      args: [webBinary, ...args],
      env: { ...process.env, KOLVANTO_TEST_ROAMING: roaming, WINEDEBUG: process.env.WINEDEBUG ?? '-all' },
    };
  }
  return { file: webBinary, args, env: { ...process.env, XDG_CONFIG_HOME: configHome } };
}

/** Starts a real kolvanto-web on a fresh (or the given) XDG config folder. */
export async function startWebHost(options: { configHome?: string; args?: string[] } = {}): Promise<WebHost> {
  const configHome = options.configHome ?? mkdtempSync(join(tmpdir(), 'kolvanto-test-'));
  const command = hostCommand(configHome, options.args ?? []);
  const child = spawn(command.file, command.args, {
    env: command.env,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const address = await new Promise<string>((resolveLine, reject) => {
    const lines = createInterface({ input: child.stdout! });
    lines.once('line', (line) => resolveLine(line.trim()));
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`kolvanto-web ended with status ${code} before printing its address`)));
  });
  const url = new URL(address);
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const ended = new Promise((done) => child.once('exit', done));
    child.kill('SIGTERM');
    await ended;
  };
  const key = /^#key=([0-9a-f]+)$/.exec(url.hash)?.[1] ?? '';
  return { address, origin: url.origin, key, configHome, process: child, stop };
}

/** Starts a host and points the page's store gateway at it; removes the folder afterwards. */
export async function givenStore(options: { configHome?: string } = {}) {
  const host = await startWebHost(options);
  setTransport(httpTransport(host.origin, host.key));
  return {
    host,
    async dispose(keepFolder = false) {
      await host.stop();
      if (!keepFolder && !options.configHome) rmSync(host.configHome, { recursive: true, force: true });
    },
  };
}
