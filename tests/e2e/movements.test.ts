import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openApp, type AppSession, openFromMenu } from '../support/browser';
import { firstProjectId, givenAccount, useHostStore } from '../support/household';
import { currentMonth, formatDisplayDate, todayInMadagascar } from '../../ui/lib/helpers';
import { chooseMonth } from '../support/pickers';

const month = currentMonth();

const dialog = (page: Page, title: string) => page.getByRole('dialog', { name: title });
const movementRow = (page: Page, description: string) => page.locator('.content table tbody tr').filter({ hasText: description });
const card = (page: Page, label: string) => page.locator('.card').filter({ hasText: label }).locator('strong');

async function goTo(page: Page, title: string) {
  await openFromMenu(page, title);
}

async function waitForTile(page: Page, number: string, amount: string) {
  await page
    .locator('.bank-account')
    .filter({ hasText: `Compte n° ${number}` })
    .filter({ hasText: amount })
    .waitFor();
}

describe('deposits and withdrawals from the bank page', () => {
  let app: AppSession;

  beforeAll(async () => {
    app = await openApp();
    useHostStore(app.host);
    await app.page.locator('.nav').waitFor();
    const projectId = await firstProjectId();
    await givenAccount({ projectId, bankName: 'BNI', number: '001', opening: 100000 });
    await givenAccount({ projectId, bankName: 'MVola', number: '034', opening: 0 });
    await goTo(app.page, 'Épargne à la banque');
    await app.page.getByRole('heading', { name: 'Mouvements bancaires' }).waitFor();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('makes a deposit, which raises the account', async () => {
    const { page } = app;
    await page.getByRole('button', { name: '+ Dépôt' }).click();
    const form = dialog(page, 'Nouveau dépôt');
    expect(await form.getByLabel('Compte').locator('option:checked').innerText()).toBe('BNI · 001 · 100.000 Ar');
    expect(await form.getByLabel('Date').inputValue()).toBe(formatDisplayDate(todayInMadagascar()));
    expect(await form.getByLabel('Description').inputValue()).toBe('Épargne déposée');
    await form.getByLabel('Montant (Ar)').fill('25000');
    await form.getByLabel('Description').fill('Tontine');
    await form.getByRole('button', { name: 'Enregistrer' }).click();
    await form.waitFor({ state: 'detached' });

    await movementRow(page, 'Tontine').waitFor();
    expect((await movementRow(page, 'Tontine').locator('td').allInnerTexts()).slice(1)).toEqual([
      'BNI',
      '001',
      'Dépôt',
      'Tontine',
      '+ 25.000 Ar',
      'Supprimer',
    ]);
    await waitForTile(page, '001', '125.000 Ar');
  });

  it('refuses a withdrawal above the balance in a message, keeping the dialog’s values, then takes a smaller one', async () => {
    const { page } = app;
    await page.getByRole('button', { name: '− Retrait' }).click();
    const form = dialog(page, 'Nouveau retrait');
    expect(await form.getByLabel('Description').inputValue()).toBe('Retrait bancaire');
    expect(await form.getByLabel('Budget d’épargne associé').count()).toBe(0);
    await form.getByLabel('Montant (Ar)').fill('125001');
    await form.getByRole('button', { name: 'Enregistrer' }).click();
    const refusal = page.getByRole('alertdialog', { name: 'Solde insuffisant. Solde disponible : 125000 Ar.', exact: true });
    await refusal.getByRole('button', { name: 'OK' }).click();
    expect(await form.getByLabel('Montant (Ar)').inputValue()).toBe('125001');

    await form.getByLabel('Montant (Ar)').fill('5000');
    await form.getByRole('button', { name: 'Enregistrer' }).click();
    await form.waitFor({ state: 'detached' });
    await movementRow(page, 'Retrait bancaire').waitFor();
    expect((await movementRow(page, 'Retrait bancaire').locator('td').allInnerTexts()).slice(3, 6)).toEqual([
      'Retrait',
      'Retrait bancaire',
      '− 5.000 Ar',
    ]);
    await waitForTile(page, '001', '120.000 Ar');
  });

  it('shows the deposit among the expenses and the withdrawal among the incomes, with the same money available', async () => {
    const { page } = app;
    await goTo(page, 'Dépenses réelles');
    const expense = page.locator('.content table tbody tr').filter({ hasText: 'Tontine' });
    await expense.waitFor();
    expect((await expense.locator('td').allInnerTexts()).slice(1, 7)).toEqual([
      'Épargne à la banque',
      'Tontine\nDépôt créé depuis Épargne à la banque',
      'Famille entière',
      'Sans budget',
      'BNI · 001',
      '25.000 Ar',
    ]);
    await card(page, 'Reste disponible').filter({ hasText: '-20.000 Ar' }).waitFor();

    await goTo(page, 'Sources de revenus');
    const income = page.locator('.content table tbody tr').filter({ hasText: 'Retrait bancaire' });
    await income.waitFor();
    expect(await income.innerText()).toContain('Géré depuis la banque');
    expect(await income.getByRole('button').count()).toBe(0);
    await card(page, 'Reste disponible').filter({ hasText: '-20.000 Ar' }).waitFor();
  });

  it('lets the deposit be changed on the expenses page, and the bank follows', async () => {
    const { page } = app;
    await goTo(page, 'Dépenses réelles');
    await page.locator('.content table tbody tr').filter({ hasText: 'Tontine' }).getByRole('button', { name: 'Modifier' }).click();
    const form = dialog(page, 'Modifier la dépense');
    await form.getByLabel('Montant dépensé (Ar)').fill('30000');
    await form.getByRole('button', { name: 'Enregistrer la dépense' }).click();
    await form.waitFor({ state: 'detached' });
    await card(page, 'Reste disponible').filter({ hasText: '-25.000 Ar' }).waitFor();

    await goTo(page, 'Épargne à la banque');
    await waitForTile(page, '001', '125.000 Ar');
    // The tiles and the movements arrive separately.
    await movementRow(page, 'Tontine').filter({ hasText: '30.000 Ar' }).waitFor();
    expect((await movementRow(page, 'Tontine').locator('td').allInnerTexts())[5]).toBe('+ 30.000 Ar');
  });

  it('filters the movements by bank', async () => {
    const { page } = app;
    await page.getByLabel('Filtrer par banque').selectOption({ label: 'MVola' });
    await page.getByText('Aucune donnée pour cette période.').waitFor();
    await page.getByLabel('Filtrer par banque').selectOption({ label: 'Toutes les banques' });
    await movementRow(page, 'Tontine').waitFor();
  });

  it('deletes the withdrawal with its income after confirmation', async () => {
    const { page } = app;
    await movementRow(page, 'Retrait bancaire').getByRole('button', { name: 'Supprimer' }).click();
    await page.getByRole('dialog', { name: 'Supprimer ce mouvement et son opération liée ?' }).getByRole('button', { name: 'Oui' }).click();
    await movementRow(page, 'Retrait bancaire').waitFor({ state: 'detached' });
    await waitForTile(page, '001', '130.000 Ar');

    await goTo(page, 'Sources de revenus');
    await page.getByText('Aucune donnée pour cette période.').waitFor();
  });

  it('dates a movement on the first day of a month that is not the current one', async () => {
    const { page } = app;
    await goTo(page, 'Épargne à la banque');
    const other = month.endsWith('-01') ? `${Number(month.slice(0, 4)) - 1}-12` : `${month.slice(0, 5)}01`;
    await chooseMonth(page, 'Mois des mouvements', other);
    await page.getByRole('button', { name: '+ Dépôt' }).click();
    expect(await dialog(page, 'Nouveau dépôt').getByLabel('Date').inputValue()).toBe(formatDisplayDate(`${other}-01`));
    await dialog(page, 'Nouveau dépôt').getByRole('button', { name: 'Fermer' }).click();
  });
});
