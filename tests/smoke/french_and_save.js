// Runs in the desktop window's page: the web view speaks French, the month chooser reads in
// French words and moves with the arrow keys, and "Créer une sauvegarde" then "Enregistrer le
// PDF" go through the save dialog (answered by the probe) and say where the file went.
/* global until -- from tests/smoke/until.js, given to the probe first */
const openPage = async (title) => {
  const button = await until(() => [...document.querySelectorAll('.nav button')].find((b) => b.textContent === title));
  button.click();
  await until(() => document.querySelector('.topbar h2')?.textContent === title);
};
const clickButton = async (label) =>
  (await until(() => [...document.querySelectorAll('.content button')].find((b) => b.textContent.trim() === label)))?.click();
const notice = async (start) =>
  (await until(
    () => document.querySelector('.toast.shown')?.textContent.startsWith(start) && document.querySelector('.toast').textContent,
  )) ?? '';
const checks = {};

checks.language = navigator.language;
checks.dateFormat = new Intl.DateTimeFormat(undefined, { month: 'long' }).format(new Date(Date.UTC(2026, 11, 15, 12)));

await openPage('Dépenses réelles');
const month = await until(() => document.querySelector('.month-value'));
checks.monthShown = month.textContent;
month.focus();
month.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
await new Promise((done) => setTimeout(done, 100));
checks.monthAfterRight = document.querySelector('.month-value').textContent;

await openPage('Configuration');
await clickButton('Créer une sauvegarde');
checks.backupNotice = await notice('Sauvegarde enregistrée');
await openPage('Rapports & PDF');
await clickButton('Enregistrer le PDF');
checks.pdfNotice = await notice('Rapport PDF enregistré');
checks.storageKept = localStorage.getItem('kolvanto.smokeMark');
checks.startupProject = localStorage.getItem('kolvanto.startupProject');
return checks;
