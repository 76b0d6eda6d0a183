// The old entry point of the window benchmark: the household of ./household ending in December
// of `lastYear`, as table rows. New benchmarks import ./household directly.
import type { BackupData } from '../ui/summaries/backup';
import { household as generate } from './household';

export { rowCount } from './household';

export function household(years: number, lastYear = 2025): BackupData {
  return generate(years, `${lastYear}-12`).data;
}
