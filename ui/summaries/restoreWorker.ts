// Plans a restore away from the page: see planRestoreAside.
import type { AsideAnswer } from './restoreAside';
import { planRestore } from './restorePlan';
import type { TableColumn } from './restoreValues';

self.onmessage = async (event: MessageEvent<{ file: Blob | ArrayBuffer | Uint8Array; columns: [string, TableColumn[]][] }>) => {
  const { file, columns } = event.data;
  let answer: AsideAnswer;
  try {
    answer = { plan: planRestore(file instanceof Blob ? await file.arrayBuffer() : file, new Map(columns)) };
  } catch (error) {
    answer = { refusal: error instanceof Error ? error.message : String(error) };
  }
  self.postMessage(answer);
};
