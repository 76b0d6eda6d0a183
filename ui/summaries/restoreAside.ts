import { backupFileBytes, restoreSteps, type BackupFile, type PlannedCall, type PlanStep } from './restorePlan';
import type { TableColumn } from './restoreValues';
import type { UnitCalls } from '../store/gateway';

export interface AsideRequest {
  file: BackupFile;
  columns: [string, TableColumn[]][];
  /** The rows as UTF-8 bytes, handed over without a copy, rather than as text. */
  asBytes: boolean;
}

/** What the worker sends: each step, then the end or the refusal's text. */
export type AsideMessage = PlanStep | { end: true } | { refusal: string };

/** One call of rows that the host reads from the file itself: written, it answers its rows, or null past the last. */
export interface HostKeptCall {
  write(unit: UnitCalls): Promise<number | null>;
}

/** A restore's rows as they are planned: the count (known first, or once the file is read), then each call as it comes. */
export interface RestorePlan {
  total: number | Promise<number>;
  calls: AsyncIterable<PlannedCall | HostKeptCall>;
}

export interface AsideWork {
  /** Settles once the file is read and its rows counted, or refused. */
  plan: Promise<RestorePlan>;
  /** Settles once every call is made, or the file refused. */
  finished: Promise<void>;
  stop(): void;
}

/** Calls received one by one, read by a single restore in the order they came. */
function callQueue() {
  const calls: (PlannedCall | undefined)[] = [];
  let ended = false;
  let failure: Error | undefined;
  let wake: () => void = () => undefined;
  async function* read(): AsyncGenerator<PlannedCall> {
    for (let next = 0; ; next += 1) {
      while (!failure && !ended && next >= calls.length) await new Promise<void>((resolve) => (wake = resolve));
      if (failure) throw failure;
      if (next >= calls.length) return;
      const call = calls[next]!;
      calls[next] = undefined; // its rows are the host's once sent
      yield call;
    }
  }
  return {
    read,
    add(call: PlannedCall) {
      calls.push(call);
      wake();
    },
    end() {
      ended = true;
      wake();
    },
    fail(error: Error) {
      failure = error;
      wake();
    },
  };
}

/**
 * Plans a restore of the file in a worker, so that the page stays free while the file is read
 * (the question is still on screen) and each call arrives ready to be sent. Where no worker can
 * be started, the page plans it itself once the frame that shows the question has been painted,
 * each call as the restore asks for it.
 */
export function planRestoreAside(file: BackupFile, columns: Promise<Map<string, TableColumn[]>>, asBytes: boolean): AsideWork {
  let stopped = false;
  let worker: Worker | undefined;
  const onThisPage = async (): Promise<RestorePlan> => {
    const columnsOf = await columns;
    if (typeof requestAnimationFrame === 'function') {
      await new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    }
    if (stopped) return new Promise<RestorePlan>(() => undefined);
    const steps = restoreSteps(await backupFileBytes(file), columnsOf, false);
    const { total } = steps.next().value as { total: number };
    async function* calls() {
      for (const step of steps) if ('call' in step) yield step.call;
    }
    return { total, calls: calls() };
  };
  let finished: Promise<void> | undefined;
  const inWorker = (columnsOf: Map<string, TableColumn[]>) =>
    new Promise<RestorePlan>((resolve, reject) => {
      let started: Worker;
      try {
        started = worker = new Worker(new URL('./restoreWorker.ts', import.meta.url), { type: 'module' });
      } catch {
        resolve(onThisPage());
        return;
      }
      const queue = callQueue();
      let counted = false;
      let settle: (failure?: Error) => void = () => undefined;
      finished = new Promise<void>((resolve, reject) => (settle = (failure) => (failure ? reject(failure) : resolve())));
      finished.catch(() => undefined);
      const done = () => {
        started.terminate();
        if (worker === started) worker = undefined;
      };
      const refuse = (failure: Error) => {
        done();
        settle(failure);
        queue.fail(failure);
        reject(failure);
      };
      started.onmessage = ({ data }: MessageEvent<AsideMessage>) => {
        if ('total' in data) {
          counted = true;
          resolve({ total: data.total, calls: queue.read() });
        } else if ('call' in data) {
          queue.add(data.call);
        } else if ('end' in data) {
          done();
          settle();
          queue.end();
        } else {
          refuse(new Error(data.refusal));
        }
      };
      // A worker that could not be loaded: the page does the work. One lost on the way: the
      // restore fails, and its unit is rolled back.
      started.onerror = started.onmessageerror = (event: Event) => {
        event.preventDefault();
        if (counted) {
          refuse(
            new Error(`La préparation de la restauration s’est interrompue${event instanceof ErrorEvent ? ` : ${event.message}` : ''}`),
          );
          return;
        }
        done();
        finished = undefined;
        resolve(onThisPage());
      };
      const request: AsideRequest = { file, columns: [...columnsOf], asBytes };
      started.postMessage(request);
    });
  const plan = typeof Worker === 'function' ? columns.then(inWorker) : onThisPage();
  plan.catch(() => undefined);
  return {
    plan,
    // Without a worker, a bad row is found only as the calls are made.
    finished: plan.then(() => finished),
    stop() {
      stopped = true;
      worker?.terminate();
      worker = undefined;
    },
  };
}
