// Makes the database refuse every insert into one table for the length of a test step, so a test
// can see what a multi-row write leaves behind when its last rows are refused.
import { execute } from '../../ui/store/gateway';

export async function refusingInserts(table: string, step: () => Promise<void>): Promise<void> {
  await execute(`CREATE TEMP TRIGGER refuse_${table} BEFORE INSERT ON ${table} BEGIN SELECT RAISE(ABORT,'refusé pour le test'); END`);
  try {
    await step();
  } finally {
    await execute(`DROP TRIGGER temp.refuse_${table}`);
  }
}
