// Daily use in a browser whose own language is English: the month and dates read in French,
// search ignores case and accents, lists follow the French order, dialogs work from the
// keyboard, shortcuts, notices, a saving goal exceeded, dark colours and printing.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { currentMonth, formatDisplayDate, todayInMadagascar } from '../../ui/lib/helpers';
import { monthLabel, shiftMonth } from '../../ui/lib/frenchCalendar';
import { select } from '../../ui/store/gateway';
import { openApp, type AppSession, openFromMenu } from '../support/browser';
import { firstProjectId, givenBudget, givenExpense, givenIncome, useHostStore } from '../support/household';

const month = currentMonth();
const status = (page: Page) => page.getByRole('status');
const dialog = (page: Page, title: string) => page.getByRole('dialog', { name: title });
const rows = (page: Page) => page.locator('.content table tbody tr');

async function goTo(page: Page, title: string) {
  await openFromMenu(page, title);
}

describe('daily use on an English machine', () => {
  let app: AppSession;
  let projectId: number;
  let folder: string;

  beforeAll(async () => {
    folder = mkdtempSync(join(tmpdir(), 'kolvanto-daily-'));
    app = await openApp({ locale: 'en-US', configHome: folder });
    useHostStore(app.host);
    await app.page.locator('.nav').waitFor();
    projectId = await firstProjectId();
    await givenBudget({ projectId, month, category: 'Santé', planned: 50000 });
    await givenBudget({ projectId, month, category: 'Zébu', planned: 10000 });
    await givenBudget({ projectId, month, category: 'écolage', planned: 150000 });
    await givenBudget({ projectId, month, category: 'Alimentation', planned: 300000 });
    await givenExpense({ projectId, date: `${month}-02`, amount: 20000, label: 'Pharmacie' });
    await givenExpense({ projectId, date: `${month}-03`, amount: 150000, label: 'Écolage de Mialy' });
    await givenIncome({ projectId, date: `${month}-01`, amount: 500000, label: 'Prime santé' });
  });
  afterAll(async () => {
    await app?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  it('shows the month in French words and moves it with ‹ ›, the arrow keys and Home', async () => {
    const { page } = app;
    await goTo(page, 'Dépenses réelles');
    const chooser = page.getByRole('spinbutton', { name: 'Mois affiché' });
    expect(await chooser.innerText()).toBe(monthLabel(month));
    expect(await chooser.innerText()).toMatch(
      /^(janvier|février|mars|avril|mai|juin|juillet|août|septembre|octobre|novembre|décembre) \d{4}$/,
    );
    await page.getByRole('button', { name: 'Mois suivant' }).click();
    expect(await chooser.innerText()).toBe(monthLabel(shiftMonth(month, 1)));
    await chooser.focus();
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    expect(await chooser.innerText()).toBe(monthLabel(shiftMonth(month, -1)));
    await page.keyboard.press('PageUp');
    expect(await chooser.innerText()).toBe(monthLabel(shiftMonth(month, 11)));
    await page.keyboard.press('Home');
    expect(await chooser.innerText()).toBe(monthLabel(month));
    await expect.poll(() => rows(page).count()).toBe(2);
  });

  it('takes dates day first and offers a French calendar; the stored date stays YYYY-MM-DD', async () => {
    const { page } = app;
    await page.getByRole('button', { name: '+ Nouvelle dépense' }).click();
    const form = dialog(page, 'Nouvelle dépense réelle');
    const date = form.getByLabel('Date');
    expect(await date.inputValue()).toBe(formatDisplayDate(todayInMadagascar()));
    await form.getByRole('button', { name: 'Ouvrir le calendrier' }).click();
    const calendar = form.getByRole('dialog', { name: `Calendrier, ${monthLabel(month)}` });
    expect(await calendar.locator('.calendar-weekday').allInnerTexts()).toEqual(['L', 'M', 'M', 'J', 'V', 'S', 'D']);
    await calendar.getByRole('button', { name: new RegExp(` 4 ${monthLabel(month)}$`) }).click();
    expect(await date.inputValue()).toBe(formatDisplayDate(`${month}-04`));
    await date.fill(`7/${month.slice(5)}/${month.slice(0, 4)}`);
    await form.getByLabel('Libellé', { exact: true }).fill('Taxi-brousse');
    await form.getByLabel('Montant dépensé (Ar)').fill('8000');
    await form.getByRole('button', { name: 'Enregistrer la dépense' }).click();
    await expect.poll(() => status(page).innerText()).toBe('Dépense enregistrée');
    const [stored] = await select<{ date: string }>('SELECT date FROM actual_expenses WHERE label=?', ['Taxi-brousse']);
    expect(stored.date).toBe(`${month}-07`);
    expect(await rows(page).filter({ hasText: 'Taxi-brousse' }).locator('td.date').innerText()).toBe(
      `07/${month.slice(5)}/${month.slice(0, 4)}`,
    );
  });

  it.each([
    ['sante', 'Prime santé'],
    ['ECOLAGE', 'Écolage de Mialy'],
    ['écol', 'Écolage de Mialy'],
  ])('finds what "%s" means, whatever the case and accents', async (typed, found) => {
    const { page } = app;
    const expenses = found !== 'Prime santé';
    await goTo(page, expenses ? 'Dépenses réelles' : 'Sources de revenus');
    await page.getByRole('searchbox').fill(typed);
    await expect.poll(() => rows(page).allInnerTexts()).toEqual([expect.stringContaining(found)]);
  });

  it('lists budgets in French order and keeps a typed label when a budget is chosen', async () => {
    const { page } = app;
    await goTo(page, 'Budgets mensuels');
    // Their order in the page: cards far from the view have no text drawn.
    await expect.poll(() => page.locator('.budget-item h4').allTextContents()).toEqual(['Alimentation', 'écolage', 'Santé', 'Zébu']);

    await goTo(page, 'Dépenses réelles');
    await page.getByRole('button', { name: '+ Nouvelle dépense' }).click();
    const form = dialog(page, 'Nouvelle dépense réelle');
    await form.getByLabel('Budget mensuel associé').selectOption({ label: 'Santé · reste 50.000 Ar' });
    expect(await form.getByLabel('Libellé', { exact: true }).inputValue()).toBe('Santé');
    await form.getByLabel('Budget mensuel associé').selectOption({ label: 'Zébu · reste 10.000 Ar' });
    expect(await form.getByLabel('Libellé', { exact: true }).inputValue()).toBe('Zébu');
    await form.getByLabel('Libellé', { exact: true }).fill('Vaccin du zébu');
    await form.getByLabel('Budget mensuel associé').selectOption({ label: 'Santé · reste 50.000 Ar' });
    expect(await form.getByLabel('Libellé', { exact: true }).inputValue()).toBe('Vaccin du zébu');
    await page.keyboard.press('Escape');
  });

  it('focuses an entry dialog’s first field, keeps Tab inside, closes on Escape and gives the focus back', async () => {
    const { page } = app;
    await goTo(page, 'Les membres de la famille');
    const opener = page.getByRole('button', { name: '+ Nouveau membre' });
    await opener.focus();
    await page.keyboard.press('Enter');
    const form = dialog(page, 'Nouveau membre');
    await form.waitFor();
    const focused = () => page.evaluate(() => document.activeElement?.closest('[role="dialog"]') !== null);
    expect(await page.evaluate(() => (document.activeElement as HTMLInputElement).labels?.[0]?.textContent)).toBe('Nom et prénoms');
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press('Tab');
      expect(await focused()).toBe(true);
    }
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press('Shift+Tab');
      expect(await focused()).toBe(true);
    }
    await page.keyboard.press('Escape');
    expect(await form.count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('+ Nouveau membre');
  });

  it('says so when no member is recorded yet', async () => {
    const { page } = app;
    await goTo(page, 'Les membres de la famille');
    expect(await page.locator('.empty').innerText()).toBe('Aucun membre n’est encore enregistré.');
  });

  it('reaches pages, the new-entry dialog and the search field with Alt+letter, as tooltips and Configuration say', async () => {
    const { page } = app;
    await page.keyboard.press('Alt+KeyP');
    await page.locator('.topbar h2', { hasText: 'Dépenses réelles' }).waitFor();
    expect(await page.getByRole('button', { name: '+ Nouvelle dépense' }).getAttribute('title')).toBe('Raccourci : Alt+N');
    expect(await page.locator('.nav').getByRole('button', { name: 'Dépenses réelles' }).getAttribute('title')).toBe('Raccourci : Alt+P');
    await page.keyboard.press('Alt+KeyK');
    expect(await page.evaluate(() => (document.activeElement as HTMLInputElement).type)).toBe('search');
    await page.keyboard.press('Alt+KeyN');
    await dialog(page, 'Nouvelle dépense réelle').waitFor();
    // An open dialog keeps the keys: no page change behind it.
    await page.keyboard.press('Alt+KeyT');
    expect(await page.locator('.topbar h2').innerText()).toBe('Dépenses réelles');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Alt+KeyC');
    await page.locator('.topbar h2', { hasText: 'Configuration' }).waitFor();
    const shortcuts = await page.locator('.shortcut-list').innerText();
    for (const text of ['Alt+T', 'Alt+N', 'Alt+K', 'Échap', 'Page « Dépenses réelles »']) expect(shortcuts).toContain(text);
    // None of Chromium's own: Alt+D, Alt+E, Alt+F; no digits (tabs on Linux).
    expect(shortcuts).not.toMatch(/Alt\+[DEF0-9]\b/);
  });

  it('announces a deletion and a backup with the file’s name', async () => {
    const { page } = app;
    await goTo(page, 'Dépenses réelles');
    await rows(page).filter({ hasText: 'Pharmacie' }).getByRole('button', { name: 'Supprimer' }).click();
    await page.getByRole('dialog', { name: 'Supprimer cette dépense ?' }).getByRole('button', { name: 'Oui' }).click();
    await expect.poll(() => status(page).innerText()).toBe('Dépense supprimée');

    await goTo(page, 'Configuration');
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Créer une sauvegarde' }).click(),
    ]);
    await expect.poll(() => status(page).innerText()).toBe(`Sauvegarde enregistrée : ${download.suggestedFilename()}`);
  });

  it('shows a saving budget that was exceeded as a goal reached, not as an overspend', async () => {
    const { page } = app;
    const saving = await givenBudget({ projectId, month, category: 'Épargne', nature: 'saving', planned: 100000 });
    await givenExpense({ projectId, date: `${month}-05`, amount: 200000, label: 'Épargne', budgetId: saving });
    await goTo(page, 'Budgets mensuels');
    const card = page.locator('.budget-item').filter({ hasText: 'Épargne' });
    await card.scrollIntoViewIfNeeded();
    await expect.poll(() => card.locator('.budget-amount').innerText()).toContain('Objectif dépassé de 100.000 Ar');
    expect(await card.locator('.bad').count()).toBe(0);
  });

  it('follows a dark preference and prints the content without the navigation', async () => {
    const { page } = app;
    await goTo(page, 'Dépenses réelles');
    const colours = () =>
      page.evaluate(() => {
        const panel = getComputedStyle(document.querySelector('.panel')!);
        const light = (colour: string) => {
          const [r, g, b] = colour.match(/\d+/g)!.map(Number);
          return (r * 299 + g * 587 + b * 114) / 1000;
        };
        return { background: light(panel.backgroundColor), text: light(panel.color) };
      });
    await page.emulateMedia({ colorScheme: 'dark' });
    const dark = await colours();
    expect(dark.background).toBeLessThan(60);
    expect(dark.text - dark.background).toBeGreaterThan(150);
    await page.emulateMedia({ colorScheme: 'light' });
    const light = await colours();
    expect(light.background).toBeGreaterThan(240);

    await page.emulateMedia({ media: 'print' });
    expect(await page.locator('.sidebar').isVisible()).toBe(false);
    expect(await page.getByRole('button', { name: '+ Nouvelle dépense' }).isVisible()).toBe(false);
    expect(await rows(page).first().isVisible()).toBe(true);
    await page.emulateMedia({ media: 'screen' });
  });
});
