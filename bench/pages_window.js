// Run by the window probe once kolvanto's page has loaded: opens each page from another one and
// types into the search boxes, as bench/pages.ts does in Chromium, and returns the median time
// of each (milliseconds) from the click or the input until the end of the first frame painted
// after the page's last change, once it has been quiet for a while; and the frame floor, the same
// for a click that changes nothing. A frame's end is a task posted from its animation-frame
// callback: that callback runs just before the frame's style, layout and paint.
// bench/pages.sh writes the number of runs in place of "RUNS".
const RUNS = Number('RUNS') || 7;
const QUIET_MS = 250;
const PAGES = [
  'Tableau de bord',
  'Les membres de la famille',
  'Sources de revenus',
  'Budgets mensuels',
  'Dépenses réelles',
  'Épargne à la banque',
  'Opérations récurrentes',
  'Prêts et dettes',
  'Objectifs d’épargne',
  'Tendances',
  'Rapports & PDF',
  'Configuration',
];
const SEARCHES = [
  ['Sources de revenus', 'Rechercher une source…', ['C', 'V', 'P', 'A', 'E']],
  ['Dépenses réelles', 'Rechercher…', ['P', 'C', 'V', 'H', 'J']],
];

// The page's store calls and changes, seen from outside its code.
const seen = { calls: 0, outstanding: 0, lastEnd: 0, lastChange: 0, lastPaint: 0, framesPending: 0, frameAsked: false };
const frames = new MessageChannel();
frames.port1.onmessage = () => {
  seen.framesPending -= 1;
  seen.lastPaint = performance.now();
};
// A change made once a frame's callback has run (while that frame is drawn, or before its end
// is heard of) is drawn by the next frame, which is awaited too.
const awaitFrame = () => {
  if (seen.frameAsked) return;
  seen.frameAsked = true;
  seen.framesPending += 1;
  requestAnimationFrame(() => {
    seen.frameAsked = false;
    frames.port2.postMessage(null);
  });
};
const handler = window.webkit.messageHandlers.kolvanto;
const post = handler.postMessage.bind(handler);
handler.postMessage = (message) => {
  seen.calls += 1;
  seen.outstanding += 1;
  return post(message).finally(() => {
    seen.outstanding -= 1;
    seen.lastEnd = performance.now();
  });
};
new MutationObserver(() => {
  seen.lastChange = performance.now();
  awaitFrame();
}).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
// The quiet stretch also counts from the call: a click made just before has not drawn or read
// anything yet (its render waits for a microtask), and the page it opens must be settled before
// the next figure starts, as a person's next click would find it.
async function quiet() {
  const since = performance.now();
  for (;;) {
    const last = Math.max(seen.lastEnd, seen.lastChange, seen.lastPaint, since);
    if (!seen.outstanding && !seen.framesPending && performance.now() - last > QUIET_MS) return seen.lastPaint;
    await sleep(20);
  }
}
// A sample: until the frame painted after the last change, and on the way there until the last
// answer arrived and until the page's last change (the script and layout between them, the
// frame after), with the number of calls made.
async function timed(action) {
  await quiet();
  const start = performance.now();
  seen.lastChange = seen.lastEnd = seen.lastPaint = start;
  const callsBefore = seen.calls;
  action();
  awaitFrame();
  const painted = (await quiet()) - start;
  return { painted, answered: seen.lastEnd - start, drawn: seen.lastChange - start, calls: seen.calls - callsBefore };
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const navButton = (title) => [...document.querySelectorAll('.nav button')].find((b) => b.textContent.trim() === title);
const typeInto = (input, text) => {
  input.value = text;
  input.dispatchEvent(new Event('input', { bubbles: true }));
};

while (!navButton(PAGES[0]) || !document.querySelector('.chart-day')) await sleep(20);
const floorSamples = [];
const heading = [...document.querySelectorAll('h1')].find((h) => h.textContent.trim() === 'Kolvanto');
for (let n = 0; n <= RUNS; n++) {
  const { painted } = await timed(() => heading.click());
  if (n > 0) floorSamples.push(painted);
}
const frameFloor = median(floorSamples);
const loads = [];
for (const title of PAGES) {
  const from = title === PAGES[0] ? PAGES[1] : PAGES[0];
  const samples = [];
  // The first run fetches the page's own file and is left out, as later visits do not.
  for (let n = 0; n <= RUNS; n++) {
    navButton(from).click();
    const sample = await timed(() => navButton(title).click());
    if (n > 0) samples.push(sample);
  }
  const of = (part) => median(samples.map((sample) => sample[part]));
  loads.push([title, of('painted'), of('answered'), of('drawn'), of('calls')]);
}
const keystrokes = [];
for (const [title, placeholder, keys] of SEARCHES) {
  navButton(title).click();
  await quiet();
  const input = document.querySelector(`input[placeholder="${placeholder}"]`);
  const samples = [];
  for (let n = 0; n <= RUNS; n++) {
    typeInto(input, '');
    const { painted } = await timed(() => typeInto(input, keys[n % keys.length]));
    if (n > 0) samples.push(painted);
  }
  typeInto(input, '');
  keystrokes.push([title, median(samples)]);
}
// Small changes on a long table: a frame after a layout should cost no more than the area it
// changes, as one after a colour change does.
navButton('Dépenses réelles').click();
await quiet();
const cell = document.querySelector('table tbody tr td:nth-child(2)');
const spacer = document.createElement('div');
document.querySelector('.content').append(spacer);
const changes = [
  ['a colour in a visible cell', (n) => (cell.style.color = n % 2 ? '#b91c1c' : '#1d4ed8')],
  ['a word in a visible cell', (n) => (cell.textContent = `Mot ${n}`)],
  ['1 px of height out of view', (n) => (spacer.style.height = `${n}px`)],
];
const smallChanges = [];
for (const [what, change] of changes) {
  const samples = [];
  for (let n = 0; n <= RUNS; n++) {
    const { painted } = await timed(() => change(n + 1));
    if (n > 0) samples.push(painted);
  }
  smallChanges.push([what, median(samples)]);
}
spacer.remove();
// Pairs rather than objects: the answer's members would not keep their order on the way out.
return { frameFloor, loads, keystrokes, smallChanges };
