import { afterEach } from 'vitest';
import { closeOpenDialogs, describeOpenDialogs, openPages } from '../support/leftDialogs';

// A failed test says what its app still showed, and leaves the next test a clear window.
afterEach(async ({ task }) => {
  if (task.result?.state !== 'fail') return;
  for (const page of openPages) {
    const shown = await describeOpenDialogs(page);
    if (!shown) continue;
    console.error(`"${task.name}" failed with this box still open:\n${shown}`);
    await closeOpenDialogs(page);
  }
});
