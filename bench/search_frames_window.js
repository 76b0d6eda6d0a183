// Run by the window probe once kolvanto's page has loaded (bench/search_frames.sh): where a search
// keystroke's time goes in the window. For each search box, the medians of
//   script   from the input event to the end of the page's drawing (its render and layout
//            effects, microtasks included; a row measure there forces style and layout early)
//   layout   the style and layout left after that, forced by reading a size
//   frame    from the animation-frame callback to the first task after that frame: the paint
//   total    from the input to the end of the first frame, left to the engine (nothing forced)
// with the frames that changed the page and the changes seen; then two reference frames on the
// incomes table: a cell's colour (paint only) and a cell's text out of view (layout, no change in
// view), which tells whether a layout anywhere repaints the whole view.
// bench/search_frames.sh writes the number of runs in place of "RUNS".
const RUNS = Number('RUNS') || 7;
const SEARCHES = [
  ['Sources de revenus', 'Rechercher une source…', ['C', 'V', 'P', 'A', 'E']],
  ['Dépenses réelles', 'Rechercher…', ['P', 'C', 'V', 'H', 'J']],
];

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const navButton = (title) => [...document.querySelectorAll('.nav button')].find((b) => b.textContent.trim() === title);
const typeInto = (input, text) => {
  input.value = text;
  input.dispatchEvent(new Event('input', { bubbles: true }));
};
/** The start of the next animation-frame callback and the first task after that frame. */
const nextFrame = () =>
  new Promise((done) =>
    requestAnimationFrame(() => {
      const start = performance.now();
      const after = new MessageChannel();
      after.port1.onmessage = () => done([start, performance.now()]);
      after.port2.postMessage(null);
    }),
  );
let changes = 0;
new MutationObserver((records) => (changes += records.length)).observe(document, {
  subtree: true,
  childList: true,
  characterData: true,
  attributes: true,
});
/** Microtasks queued by the input (the page's drawing) run before this resolves. */
const drawn = async () => {
  for (let n = 0; n < 3; n++) await Promise.resolve();
};

while (!navButton('Tableau de bord') || !document.querySelector('.chart-day')) await sleep(20);
const searches = [];
for (const [title, placeholder, keys] of SEARCHES) {
  navButton(title).click();
  await sleep(1500);
  const input = document.querySelector(`input[placeholder="${placeholder}"]`);
  const split = { script: [], layout: [], frame: [], frames: [], changes: [] };
  const totals = [];
  for (const forced of [true, false]) {
    for (let n = 0; n <= RUNS; n++) {
      typeInto(input, '');
      await sleep(400);
      changes = 0;
      const start = performance.now();
      typeInto(input, keys[n % keys.length]);
      await drawn();
      const scripted = performance.now();
      if (forced) void document.body.offsetHeight;
      const laidOut = performance.now();
      const [frameStart, frameEnd] = await nextFrame();
      let frames = 1;
      for (let seen = changes, k = 0; k < 5; k++, seen = changes) {
        await nextFrame();
        if (changes !== seen) frames += 1;
      }
      if (n === 0) continue;
      if (!forced) totals.push(frameEnd - start);
      else {
        split.script.push(scripted - start);
        split.layout.push(laidOut - scripted);
        split.frame.push(frameEnd - frameStart);
        split.frames.push(frames);
        split.changes.push(changes);
      }
    }
  }
  typeInto(input, '');
  await sleep(400);
  const figures = Object.fromEntries(Object.entries(split).map(([name, values]) => [name, median(values)]));
  searches.push([title, { ...figures, total: median(totals) }]);
}

async function frameAfter(change) {
  const samples = [];
  for (let n = 0; n <= RUNS; n++) {
    await sleep(200);
    change(n);
    void document.body.offsetHeight;
    const [start, end] = await nextFrame();
    if (n > 0) samples.push(end - start);
  }
  return median(samples);
}
navButton('Sources de revenus').click();
await sleep(1500);
const rows = document.querySelectorAll('tbody tr');
const inView = rows[0].cells[3];
const outOfView = rows[rows.length - 1].cells[3];
const restore = [inView.style.color, outOfView.textContent];
const references = [
  ['nothing changed', await frameAfter(() => {})],
  ['a cell’s colour', await frameAfter((n) => (inView.style.color = n % 2 ? 'red' : 'blue'))],
  ['a cell’s text out of view', await frameAfter((n) => (outOfView.textContent = n % 2 ? 'abc' : 'abcde'))],
];
[inView.style.color, outOfView.textContent] = restore;
// Pairs rather than objects: the answer's members would not keep their order on the way out.
return { viewport: [innerWidth, innerHeight], searches, references };
