// A restore's file read by the host rather than by the page: over HTTP the file's bytes go to
// the host as they are, and the page never turns forty megabytes into text and objects. The
// host hands each call over as soon as it has read its rows, so the first tables are written
// while the last are still being read.
import { discardStaged, stageDocument, type UnitCalls } from '../store/gateway';
import type { AsideWork, HostKeptCall } from './restoreAside';
import { BACKUP_TABLES } from './restorePlan';
import { refusalText } from './restoreRefusals';
import { columnCheck, type TableColumn } from './restoreValues';

/** The file without the byte-order mark that some editors add: the host reads JSON only. */
async function withoutByteOrderMark(file: Blob): Promise<Blob> {
  const head = new Uint8Array(await file.slice(0, 3).arrayBuffer());
  return head[0] === 0xef && head[1] === 0xbb && head[2] === 0xbf ? file.slice(3) : file;
}

/** The page's name for a file it has the host read: unguessable, never used twice. */
function newFileName(): string {
  return crypto.randomUUID();
}

/** Has the host read and check the file and keep its calls; their rows never come to the page. */
export function planRestoreOnHost(file: Blob, columns: Promise<Map<string, TableColumn[]>>): AsideWork {
  const id = newFileName();
  let forgotten = false;
  const forget = () => {
    if (forgotten) return;
    forgotten = true;
    discardStaged(id).catch(() => undefined);
  };
  const read = (async () => {
    const columnsOf = await columns;
    const tables = BACKUP_TABLES.map((name) => ({
      name,
      columns: columnsOf.get(name)!.map((column) => ({ name: column.name, check: columnCheck(column) })),
    }));
    const answer = await stageDocument(id, await withoutByteOrderMark(file), tables);
    if ('problem' in answer) throw new Error(refusalText(answer.problem, columnsOf));
    return answer.total;
  })();
  // A refused file: the calls that wait for it on the host fail at once.
  read.catch(forget);
  const finished = read.then(() => undefined);
  finished.catch(() => undefined);

  let ended = false;
  const write = (index: number) => async (unit: UnitCalls) => {
    try {
      const result = await unit.executeStaged(id, index);
      if (result === null) ended = true;
      return result && result.rowsAffected;
    } catch (error) {
      // The host's own words for a refused file give way to the page's.
      await finished;
      throw error;
    }
  };
  async function* calls(): AsyncGenerator<HostKeptCall> {
    for (let index = 0; !ended; index += 1) yield { write: write(index) };
  }
  const plan = columns.then(() => ({ total: read, calls: calls() }));
  plan.catch(() => undefined);
  return { plan, finished, stop: forget };
}
