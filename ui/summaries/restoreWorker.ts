// Plans a restore away from the page: see planRestoreAside.
import type { AsideMessage, AsideRequest } from './restoreAside';
import { backupFileBytes, restoreSteps } from './restorePlan';

self.onmessage = async (event: MessageEvent<AsideRequest>) => {
  const { file, columns, asBytes } = event.data;
  const post = (message: AsideMessage, transfer: Transferable[] = []) => self.postMessage(message, { transfer });
  try {
    for (const step of restoreSteps(await backupFileBytes(file), new Map(columns), asBytes)) {
      const rows = 'call' in step ? step.call.rows : undefined;
      post(step, rows instanceof Uint8Array ? [rows.buffer] : []);
    }
    post({ end: true });
  } catch (error) {
    post({ refusal: error instanceof Error ? error.message : String(error) });
  }
};
