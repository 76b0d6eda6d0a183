// Run after each of two loads of the desktop window's page. The first load reloads the page,
// as a restore does once it has written; both must come up whole and under the page's policy.
/* global until -- from tests/smoke/until.js, given to the probe first */
// An inline script is refused by the policy, which names the directive it broke.
const inlineScript = () =>
  new Promise((done) => {
    document.addEventListener('securitypolicyviolation', (event) => done(`refused by ${event.effectiveDirective}`), { once: true });
    const script = document.createElement('script');
    script.textContent = 'window.kolvantoInlineRan = true';
    document.head.append(script);
    setTimeout(() => done(window.kolvantoInlineRan ? 'ran' : 'neither ran nor refused'), 2000);
  });
const reloaded = sessionStorage.getItem('kolvanto.reloadMark') === 'set';
const seen = {
  reloaded,
  location: location.href,
  dashboard: Boolean(await until(() => document.querySelector('.content') && document.querySelectorAll('.nav button').length > 10)),
  inlineScript: await inlineScript(),
};
if (!reloaded) {
  sessionStorage.setItem('kolvanto.reloadMark', 'set');
  setTimeout(() => location.reload(), 100);
}
return seen;
