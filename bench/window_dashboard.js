// Run by the window probe when kolvanto's page has loaded: waits until the dashboard shows the
// household's figures (its daily chart), then for two animation frames, so the frame holding
// them has been drawn, and returns the page's clock at each step (milliseconds; `origin` is
// the wall-clock time at which the page's navigation began, the rest are relative to it).
const drawn = () => document.querySelector('.chart-day');
const failed = () => document.querySelector('.startup-box .bad');
let dashboard = performance.now();
if (!drawn()) {
  await new Promise((done, fail) => {
    const observer = new MutationObserver(() => {
      if (failed()) fail(new Error(failed().textContent));
      if (!drawn()) return;
      dashboard = performance.now();
      observer.disconnect();
      done();
    });
    observer.observe(document.body, { childList: true, subtree: true });
  });
}
await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
const nav = performance.getEntriesByType('navigation')[0];
return { origin: performance.timeOrigin, frame: performance.now(), loaded: nav ? nav.loadEventEnd : 0, dashboard };
