// Runs in the desktop window's page; returns what the smoke test compares.
/* global until -- from tests/smoke/until.js, given to the probe first */
const handler = window.webkit.messageHandlers.kolvanto;
const db = 'sqlite:budget_familial.db';
// The host answers with the JSON text of {ok} or {err}.
const send = async (message) => JSON.parse(await handler.postMessage(message));
const call = (cmd, args) => send({ cmd, args });
const checks = {};

// Files of the private scheme, with their MIME types.
const stylesheet = document.querySelector('link[rel="stylesheet"]').getAttribute('href');
checks.stylesheet = (await fetch(stylesheet)).headers.get('content-type');
checks.unknownPath = (await fetch('/budgets')).headers.get('content-type');

// Calls answered with {ok} or {err}, each exactly once and in order when sent together.
checks.load = await call('db_load', { db });
checks.failure = await call('db_select', { db, query: 'SELECT * FROM nowhere', values: [] });
const together = await Promise.all(Array.from({ length: 50 }, (_, i) => call('db_select', { db, query: 'SELECT ? n', values: [i] })));
checks.together = together.map((answer) => answer.ok[0].n).join(',') === Array.from({ length: 50 }, (_, i) => i).join(',');
checks.badCall = await send(42);
// A call may also come as its JSON text (a restore's rows, written by a worker): read as it is.
checks.textCall = await handler.postMessage(JSON.stringify({ cmd: 'db_select', args: { db, query: 'SELECT ? n', values: ['texte'] } }));
checks.badText = await send('not a call');
// A transaction whose second statement uses the id the first one inserted.
const batch = await call('db_batch', {
  db,
  statements: [
    { query: "INSERT INTO projects(name) VALUES('Fenêtre')", values: [] },
    { query: 'SELECT name FROM projects WHERE id = ?', values: [{ $insertedId: 0 }] },
  ],
});
checks.batch = batch.ok?.[1]?.rows ?? batch;

// A page other than the dashboard arrives as a script file of its own when first opened.
const heading = 'Les membres de la famille';
const button = await until(() => [...document.querySelectorAll('.nav button')].find((b) => b.textContent === heading));
button?.click();
checks.otherPage = Boolean(await until(() => [...document.querySelectorAll('.content h3')].find((h) => h.textContent === heading)));

// A page of its own folder, reached from the navigation like the others.
const recurring = await until(() => [...document.querySelectorAll('.nav button')].find((b) => b.textContent === 'Opérations récurrentes'));
recurring?.click();
checks.recurringPage = Boolean(
  (await until(() => [...document.querySelectorAll('.content h3')].find((h) => h.textContent === 'Ce qui revient chaque mois'))) &&
  (await until(() => [...document.querySelectorAll('.content button')].find((b) => b.textContent === '+ Nouvelle opération récurrente'))),
);
// A backup chosen for a restore is read in a worker loaded from the private scheme; "Non" then
// leaves everything as it was.
const workers = [];
const PageWorker = window.Worker;
window.Worker = class extends PageWorker {
  constructor(url, options) {
    super(url, options);
    const seen = { answered: false, failed: false };
    workers.push(seen);
    this.addEventListener('message', () => (seen.answered = true));
    this.addEventListener('error', () => (seen.failed = true));
  }
};
const settings = await until(() => [...document.querySelectorAll('.nav button')].find((b) => b.textContent === 'Configuration'));
settings?.click();
const input = await until(() => document.querySelector('input[type="file"]'));
const chosen = new DataTransfer();
chosen.items.add(new File([JSON.stringify({ application: 'Kolvanto', version: 3, data: {} })], 'sauvegarde.json'));
input.files = chosen.files;
input.dispatchEvent(new Event('change', { bubbles: true }));
await until(() => workers.some((seen) => seen.answered || seen.failed));
const no = await until(() => [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === 'Non'));
no?.click();
checks.restoreWorker = workers;
window.Worker = PageWorker;

// The page's files carry their policy, and nothing is loaded from another origin (the smoke
// test serves real files there and checks that no request arrived).
const own = await fetch('/');
checks.policy = own.headers.get('content-security-policy');
checks.nosniff = own.headers.get('x-content-type-options');
const foreign = '__FOREIGN_ORIGIN__';
const loaded = (element, attribute, url) =>
  new Promise((done) => {
    element.onload = () => done('loaded');
    element.onerror = () => done('refused');
    element[attribute] = url;
    if (element.tagName === 'LINK') document.head.append(element);
  });
checks.foreignFetch = await fetch(`${foreign}/data.txt`, { mode: 'no-cors' }).then(
  () => 'loaded',
  () => 'refused',
);
checks.foreignImage = await loaded(new Image(), 'src', `${foreign}/image.svg`);
const link = document.createElement('link');
link.rel = 'stylesheet';
checks.foreignStyle = await loaded(link, 'href', `${foreign}/style.css`);

// SQL that would write another file is refused by the host.
checks.vacuumInto = await call('db_execute', { db, query: "VACUUM INTO '/tmp/kolvanto-smoke-copy.db'", values: [] });

// Read back by a later start: what start-up remembers in the web view's storage outlives the window.
localStorage.setItem('kolvanto.smokeMark', 'kept');

// Nothing leaves the program: navigations elsewhere and new windows are refused.
window.open('https://example.com/', '_blank');
location.href = 'https://example.com/';
await new Promise((done) => setTimeout(done, 1500));
checks.location = location.href;
return checks;
