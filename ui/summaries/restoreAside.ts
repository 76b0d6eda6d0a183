import { planRestore, type RestorePlan } from './restorePlan';
import type { TableColumn } from './restoreValues';

type File = Blob | ArrayBuffer | Uint8Array;

/** What the worker answers: the plan, or the refusal's text. */
export type AsideAnswer = { plan: RestorePlan } | { refusal: string };

export interface AsideWork {
  plan: Promise<RestorePlan>;
  stop(): void;
}

/**
 * Plans a restore of the file in a worker, so that the page stays free while the file is read
 * (the question is still on screen). Where no worker can be started, the page plans it itself,
 * once the frame that shows the question has been painted.
 */
export function planRestoreAside(file: File, columns: Promise<Map<string, TableColumn[]>>): AsideWork {
  let stopped = false;
  let worker: Worker | undefined;
  const onThisPage = async (): Promise<RestorePlan> => {
    const columnsOf = await columns;
    if (typeof requestAnimationFrame === 'function') {
      await new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    }
    if (stopped) return new Promise<RestorePlan>(() => undefined);
    return planRestore(file instanceof Blob ? await file.arrayBuffer() : file, columnsOf);
  };
  const inWorker = (columnsOf: Map<string, TableColumn[]>) =>
    new Promise<RestorePlan>((resolve, reject) => {
      try {
        worker = new Worker(new URL('./restoreWorker.ts', import.meta.url), { type: 'module' });
      } catch {
        resolve(onThisPage());
        return;
      }
      const started = worker;
      const done = () => {
        started.terminate();
        if (worker === started) worker = undefined;
      };
      started.onmessage = (event: MessageEvent<AsideAnswer>) => {
        done();
        if ('plan' in event.data) resolve(event.data.plan);
        else reject(new Error(event.data.refusal));
      };
      // A worker that could not be loaded or answered nothing readable: the page does it.
      started.onerror = started.onmessageerror = (event: Event) => {
        event.preventDefault();
        done();
        resolve(onThisPage());
      };
      started.postMessage({ file, columns: [...columnsOf] });
    });
  const plan = typeof Worker === 'function' ? columns.then(inWorker) : onThisPage();
  return {
    plan,
    stop() {
      stopped = true;
      worker?.terminate();
      worker = undefined;
    },
  };
}
