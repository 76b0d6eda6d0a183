/* global CALLS -- replaced by the script that runs it */
// Sequential db_select round trips through the window's message handler, timed in the page.
// The page's own start-up reads go first, so they do not share the measured stretch.
await new Promise((done) => setTimeout(done, 1000));
const handler = window.webkit.messageHandlers.kolvanto;
const db = 'sqlite:budget_familial.db';
await handler.postMessage({ cmd: 'db_load', args: { db } });
const call = async () => JSON.parse(await handler.postMessage({ cmd: 'db_select', args: { db, query: 'SELECT 1 x', values: [] } }));
const calls = CALLS;
for (let i = 0; i < calls / 10; i += 1) await call();
const start = performance.now();
for (let i = 0; i < calls; i += 1) await call();
const seconds = (performance.now() - start) / 1000;
return { calls, seconds };
