import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openApp, type AppSession, openFromMenu } from '../support/browser';
import { currentMonth, todayInMadagascar as today } from '../../ui/lib/helpers';
import { firstProjectId, givenAccount, givenBudget, givenExpense, givenIncome, useHostStore } from '../support/household';

const card = (page: Page, label: string) => page.locator('.card').filter({ hasText: label });
const budgetCard = (page: Page, category: string) =>
  page.locator('.budget-item').filter({ has: page.getByRole('heading', { name: category, exact: true }) });

/** A card brought into view, as a user scrolls to it: cards far from the view are not laid out, and have no text drawn. */
async function cardInView(page: Page, category: string) {
  const card = budgetCard(page, category);
  await card.scrollIntoViewIfNeeded();
  await expect.poll(() => card.innerText()).toContain(category);
  return card;
}
const NEW = 'Définir le budget mensuel';
const form = (page: Page, title = NEW) => page.getByRole('dialog', { name: title });

async function tellsOff(page: Page, message: string) {
  await page.getByRole('alertdialog', { name: message }).getByRole('button', { name: 'OK' }).click();
  expect(await form(page).isVisible()).toBe(true);
}

describe('the budgets page', () => {
  let app: AppSession;
  beforeAll(async () => {
    app = await openApp();
    const { page, host } = app;
    await page.locator('.nav').getByRole('button', { name: 'Tableau de bord' }).waitFor();
    useHostStore(host);
    const projectId = await firstProjectId();
    await givenIncome({ projectId, date: today(), amount: 300000, label: 'Salaire' });
    await givenAccount({ projectId, bankName: 'BNI', number: '0001' });
    await openFromMenu(page, 'Budgets mensuels');
    await page.getByRole('heading', { name: 'Budgets du mois' }).waitFor();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('shows the money of the month and no budget yet', async () => {
    const { page } = app;
    await expect.poll(() => card(page, 'Report + revenus du mois').innerText()).toContain('300.000 Ar');
    expect(await page.getByText('Aucune donnée pour cette période.').isVisible()).toBe(true);
    expect(await page.locator('.alert').count()).toBe(0);
  });

  it('defines a saving budget with details into an account, checking it first', async () => {
    const { page } = app;
    await page.getByRole('button', { name: '+ Définir le budget mensuel' }).click();
    const dialog = form(page);
    expect(await dialog.getByLabel('Catégorie').inputValue()).toBe('Alimentation');
    expect(await dialog.getByLabel('Alerte à (%)').inputValue()).toBe('80');
    expect(await dialog.getByLabel('Catégorie').locator('option').allInnerTexts()).toEqual([
      'Aide familiale',
      'Alimentation',
      'Autres dépenses',
      'Dette',
      'Éducation',
      'Électricité et eau',
      'Épargne',
      'Logement',
      'Loisirs',
      'Santé',
      'Téléphone et Internet',
      'Transport',
      'Vêtements',
      'Autre',
    ]);

    await dialog.getByLabel('Catégorie').selectOption('Épargne');
    await dialog.getByLabel('Nature du budget').selectOption({ label: 'Épargne' });
    await dialog.getByLabel('Montant prévu (Ar)').fill('100000');
    await dialog.getByPlaceholder('Ex. Riz, légumes, huile…').fill('Scolarité');
    await dialog.getByPlaceholder('Montant (Ar)').fill('120000');
    await dialog.getByRole('button', { name: '+ Ajouter un détail' }).click();
    await dialog.getByPlaceholder('Ex. Riz, légumes, huile…').nth(1).fill('Imprévus');
    await dialog.getByPlaceholder('Montant (Ar)').nth(1).fill('50000');
    expect(await dialog.locator('.detail-total').innerText()).toBe('Détails : 170.000 Ar · Non détaillé : -70.000 Ar');

    // The destination is required by the form itself; choose it after the other checks.
    await dialog.getByLabel('Destination de l’épargne').evaluate((select) => select.removeAttribute('required'));
    await dialog.getByRole('button', { name: 'Créer le budget' }).click();
    await tellsOff(page, 'Choisissez le compte qui recevra cette épargne.');
    await dialog.getByLabel('Destination de l’épargne').selectOption({ label: 'BNI · 0001' });
    await dialog.getByRole('button', { name: 'Créer le budget' }).click();
    await tellsOff(page, 'Le total des détails ne peut pas dépasser le budget prévu.');

    await dialog.getByLabel('Montant prévu (Ar)').fill('170000');
    expect(await dialog.locator('.detail-total').innerText()).toBe('Détails : 170.000 Ar · Non détaillé : 0 Ar');
    await dialog.getByRole('button', { name: 'Créer le budget' }).click();
    await dialog.waitFor({ state: 'detached' });

    const saving = await (await cardInView(page, 'Épargne')).innerText();
    expect(saving).toContain('Destination : BNI · 0001');
    expect(saving).toContain('0 Ar / 170.000 Ar');
    expect(saving).toContain('Reste : 170.000 Ar');
    expect(await budgetCard(page, 'Épargne').locator('.detail-chips span').allInnerTexts()).toEqual([
      'Scolarité : 120.000 Ar',
      'Imprévus : 50.000 Ar',
    ]);
    await expect.poll(() => card(page, 'Reste après budgets').innerText()).toContain('130.000 Ar');
  });

  it('warns when the budgets exceed the money available', async () => {
    const { page } = app;
    await page.getByRole('button', { name: '+ Définir le budget mensuel' }).click();
    const dialog = form(page);
    await dialog.getByLabel('Catégorie').selectOption('Autre');
    await expect
      .poll(() => dialog.getByLabel('Libellé de la nouvelle catégorie').evaluate((input) => input === document.activeElement))
      .toBe(true);
    await dialog.getByLabel('Libellé de la nouvelle catégorie').fill('   ');
    await dialog.getByLabel('Montant prévu (Ar)').fill('180000');
    await dialog.getByRole('button', { name: 'Créer le budget' }).click();
    await tellsOff(page, 'Saisissez le libellé de la nouvelle catégorie.');

    await dialog.getByLabel('Libellé de la nouvelle catégorie').fill(' Cérémonie famadihana ');
    await dialog.getByRole('button', { name: 'Créer le budget' }).click();
    await dialog.waitFor({ state: 'detached' });

    await expect.poll(() => page.locator('.alert').innerText()).toBe('Attention : les budgets dépassent l’argent disponible de 50.000 Ar.');
    await expect.poll(() => card(page, 'Reste après budgets').innerText()).toContain('-50.000 Ar');
    await expect.poll(() => card(page, 'Reste après budgets').getAttribute('class')).toBe('card expense');

    // The new category is offered from now on, once.
    await page.getByRole('button', { name: '+ Définir le budget mensuel' }).click();
    const names = await form(page).getByLabel('Catégorie').locator('option').allInnerTexts();
    expect(names.filter((name) => name === 'Cérémonie famadihana')).toHaveLength(1);
    await form(page).getByRole('button', { name: 'Fermer' }).click();
  });

  it('changes a saving into an expense, which drops its destination', async () => {
    const { page } = app;
    await budgetCard(page, 'Épargne').getByRole('button', { name: 'Modifier' }).click();
    const dialog = form(page, 'Modifier le budget mensuel');
    expect(await dialog.getByPlaceholder('Ex. Riz, légumes, huile…').count()).toBe(2);
    await dialog.getByLabel('Nature du budget').selectOption({ label: 'Dépense' });
    expect(await dialog.getByLabel('Destination de l’épargne').count()).toBe(0);
    await dialog.getByRole('button', { name: 'Enregistrer les modifications' }).click();
    await dialog.waitFor({ state: 'detached' });
    await cardInView(page, 'Épargne');
    await expect.poll(() => budgetCard(page, 'Épargne').locator('.pill').innerText()).toBe('Dépense');
    expect(await budgetCard(page, 'Épargne').innerText()).not.toContain('Destination');
  });

  it('deletes a budget once the user agrees, and the alert goes', async () => {
    const { page } = app;
    await budgetCard(page, 'Cérémonie famadihana').getByRole('button', { name: 'Supprimer' }).click();
    await page
      .getByRole('dialog', { name: 'Supprimer ce budget ? Les dépenses déjà enregistrées seront conservées sans budget associé.' })
      .getByRole('button', { name: 'Oui' })
      .click();
    await budgetCard(page, 'Cérémonie famadihana').waitFor({ state: 'detached' });
    await expect.poll(() => page.locator('.alert').count()).toBe(0);
  });

  it('shows the progress against the alert, and keeps a category no longer offered', async () => {
    const { page } = app;
    const projectId = await firstProjectId();
    const budgetId = await givenBudget({ projectId, month: currentMonth(), category: 'autre', planned: 200, alertPercent: 80 });
    await givenExpense({ projectId, date: today(), amount: 159, budgetId });
    await openFromMenu(page, 'Tableau de bord');
    await openFromMenu(page, 'Budgets mensuels');
    await budgetCard(page, 'autre').waitFor();

    const bar = budgetCard(page, 'autre').locator('.progress > span');
    expect(await bar.evaluate((span) => [(span as HTMLElement).style.width, getComputedStyle(span).backgroundColor])).toEqual([
      '80%',
      'rgb(245, 158, 11)',
    ]);
    expect(await (await cardInView(page, 'autre')).innerText()).toContain('Reste : 41 Ar');

    await budgetCard(page, 'autre').getByRole('button', { name: 'Modifier' }).click();
    const dialog = form(page, 'Modifier le budget mensuel');
    expect(await dialog.getByLabel('Catégorie').inputValue()).toBe('autre');
    await dialog.getByLabel('Montant prévu (Ar)').fill('159');
    await dialog.getByRole('button', { name: 'Enregistrer les modifications' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => budgetCard(page, 'autre').innerText()).toContain('159 Ar / 159 Ar');
    expect(await bar.evaluate((span) => getComputedStyle(span).backgroundColor)).toBe('rgb(220, 38, 38)');
  });
});
