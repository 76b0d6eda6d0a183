// Plans a restore away from the page: see planRestoreAside.
import type { AsideMessage, AsideRequest } from './restoreAside';
import { restoreSteps } from './restorePlan';

self.onmessage = async (event: MessageEvent<AsideRequest>) => {
  const { file, columns, asBytes } = event.data;
  const post = (message: AsideMessage, transfer: Transferable[] = []) => self.postMessage(message, { transfer });
  try {
    const bytes = file instanceof Blob ? await file.arrayBuffer() : file;
    for (const step of restoreSteps(bytes, new Map(columns), asBytes)) {
      const rows = 'call' in step ? step.call.rows : undefined;
      post(step, rows instanceof Uint8Array ? [rows.buffer] : []);
    }
    post({ end: true });
  } catch (error) {
    post({ refusal: error instanceof Error ? error.message : String(error) });
  }
};
