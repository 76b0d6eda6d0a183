import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openApp, type AppSession, openFromMenu } from '../support/browser';
import { firstProjectId, givenMovement, useHostStore } from '../support/household';
import { execute, select } from '../../ui/store/gateway';
import { chooseMonth } from '../support/pickers';

const form = (page: Page, title: string) => page.getByRole('dialog', { name: title });
const bankPanel = (page: Page, name: string) =>
  page.locator('section.panel').filter({ has: page.getByRole('heading', { name, exact: true }) });
const tile = (page: Page, number: string) => page.locator('.bank-account').filter({ hasText: `Compte n° ${number}` });
const cardTexts = (page: Page) => page.locator('.card').allInnerTexts();
const firstUse = (page: Page) => page.getByRole('heading', { name: 'Première utilisation du module bancaire' });

async function answer(page: Page, question: string, button: 'Oui' | 'Non' | 'OK') {
  await page
    .getByRole(button === 'OK' ? 'alertdialog' : 'dialog', { name: question })
    .getByRole('button', { name: button })
    .click();
}

async function fillBankForm(
  page: Page,
  title: string,
  bank: { name: string; type?: string; number: string; holder?: string; opening?: string },
) {
  const dialog = form(page, title);
  await dialog.getByLabel('Nom de la banque / institution').fill(bank.name);
  if (bank.type) await dialog.getByLabel('Type').selectOption({ label: bank.type });
  await dialog.getByLabel('Numéro de compte').fill(bank.number);
  await dialog.getByLabel('Titulaire').fill(bank.holder ?? '');
  await dialog.getByLabel('Solde initial (Ar)').fill(bank.opening ?? '0');
  await dialog.getByRole('button', { name: 'Enregistrer' }).click();
}

describe('the bank page', () => {
  let app: AppSession;
  beforeAll(async () => {
    app = await openApp();
    useHostStore(app.host);
    await openFromMenu(app.page, 'Épargne à la banque');
    await app.page.getByRole('heading', { name: 'Banques et comptes d’épargne' }).waitFor();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('asks a new household for its first account', async () => {
    const { page } = app;
    await firstUse(page).waitFor();
    expect(await page.getByRole('button', { name: '+ Nouveau compte' }).count()).toBe(0);
    expect(await cardTexts(page)).toEqual([expect.stringContaining('Total toutes banques\n0 Ar')]);
    expect(await page.getByRole('heading', { name: 'Mouvements bancaires' }).count()).toBe(0);
  });

  it('creates the first bank with its account', async () => {
    const { page } = app;
    await page.getByRole('button', { name: 'Enregistrer mon premier compte' }).click();
    await fillBankForm(page, 'Configurer le premier compte', { name: '  BNI ', number: '0001', holder: 'Rakoto', opening: '250000' });
    await form(page, 'Configurer le premier compte').waitFor({ state: 'detached' });

    await firstUse(page).waitFor({ state: 'detached' });
    expect(await bankPanel(page, 'BNI').innerText()).toContain('Banque');
    expect(await tile(page, '0001').innerText()).toBe('Compte n° 0001\nRakoto\n250.000 Ar\nSupprimer');
    expect(await cardTexts(page)).toEqual([
      expect.stringContaining('Total toutes banques\n250.000 Ar'),
      expect.stringContaining('BNI\n250.000 Ar'),
    ]);
    await page.getByRole('heading', { name: 'Mouvements bancaires' }).waitFor();
  });

  it('adds another institution and refuses a second BNI, saying so and keeping what was typed', async () => {
    const { page } = app;
    await page.getByRole('button', { name: '+ Nouvelle banque' }).click();
    await fillBankForm(page, 'Nouvelle banque ou institution', { name: 'MVola', type: 'Mobile Money', number: '034 00', opening: '5000' });
    await bankPanel(page, 'MVola').waitFor();
    expect(await bankPanel(page, 'MVola').innerText()).toContain('Mobile Money');
    expect(await tile(page, '034 00').innerText()).toContain('Titulaire non précisé');

    await page.getByRole('button', { name: '+ Nouvelle banque' }).click();
    await fillBankForm(page, 'Nouvelle banque ou institution', { name: 'BNI', number: '0009', opening: '1' });
    const refusal = form(page, 'Nouvelle banque ou institution').getByRole('alert');
    expect(await refusal.locator('p').first().innerText()).toBe(
      'Une banque ou institution porte déjà ce nom dans ce projet : choisissez un autre nom.',
    );
    expect(await form(page, 'Nouvelle banque ou institution').isVisible()).toBe(true);
    await form(page, 'Nouvelle banque ou institution').getByRole('button', { name: 'Fermer' }).click();
    await page.getByRole('button', { name: '+ Nouvelle banque' }).click();
    expect(await form(page, 'Nouvelle banque ou institution').getByLabel('Numéro de compte').inputValue()).toBe('0009');
    await form(page, 'Nouvelle banque ou institution').getByRole('button', { name: 'Fermer' }).click();
    expect((await select("SELECT COUNT(*) count FROM banks WHERE name='BNI'"))[0].count).toBe(1);
  });

  it('adds an account to a bank and totals the banks', async () => {
    const { page } = app;
    await page.getByRole('button', { name: '+ Nouveau compte' }).click();
    const dialog = form(page, 'Ajouter un compte');
    expect(await dialog.getByLabel('Banque').locator('option:checked').innerText()).toBe('BNI');
    expect(await dialog.getByLabel('Solde initial (Ar)').inputValue()).toBe('0');
    await dialog.getByLabel('Numéro de compte').fill('10');
    await dialog.getByLabel('Titulaire').fill('Soa');
    await dialog.getByLabel('Solde initial (Ar)').fill('10000');
    await dialog.getByRole('button', { name: 'Ajouter le compte' }).click();
    await tile(page, '10').waitFor();
    // Account numbers compare as text: 0001 before 10.
    expect(await bankPanel(page, 'BNI').locator('.bank-account small').allInnerTexts()).toEqual(['Compte n° 0001', 'Compte n° 10']);
    expect(await cardTexts(page)).toEqual([
      expect.stringContaining('Total toutes banques\n265.000 Ar'),
      expect.stringContaining('BNI\n260.000 Ar'),
      expect.stringContaining('MVola\n5.000 Ar'),
    ]);
  });

  it('refuses to delete an account with a movement, or its bank', async () => {
    const { page } = app;
    const [account] = await select<{ id: number }>("SELECT id FROM bank_accounts WHERE account_number='10'");
    await givenMovement({ accountId: account.id, type: 'deposit', amount: 5000 });
    // Any change of month reloads the lists.
    await chooseMonth(page, 'Mois des mouvements', '2025-03');
    await expect.poll(() => tile(page, '10').innerText()).toContain('15.000 Ar');

    await tile(page, '10').getByRole('button', { name: 'Supprimer' }).click();
    await answer(page, 'Supprimer ce compte ?', 'Oui');
    await answer(page, 'Ce compte contient des mouvements ou est lié à un budget.', 'OK');
    await bankPanel(page, 'BNI').getByRole('button', { name: 'Supprimer la banque' }).click();
    await answer(page, 'Supprimer BNI ?', 'Oui');
    await answer(page, 'Cette banque contient des mouvements ou des budgets et ne peut pas être supprimée.', 'OK');
    expect(await tile(page, '10').count()).toBe(1);
    expect(await bankPanel(page, 'BNI').count()).toBe(1);
  });

  it('brings the first-use panel back once no account is left', async () => {
    const { page } = app;
    await bankPanel(page, 'MVola').getByRole('button', { name: 'Supprimer la banque' }).click();
    await answer(page, 'Supprimer MVola ?', 'Non');
    expect(await bankPanel(page, 'MVola').count()).toBe(1);
    await bankPanel(page, 'MVola').getByRole('button', { name: 'Supprimer la banque' }).click();
    await answer(page, 'Supprimer MVola ?', 'Oui');
    await bankPanel(page, 'MVola').waitFor({ state: 'detached' });

    const projectId = await firstProjectId();
    await execute(
      'DELETE FROM bank_transactions WHERE bank_account_id IN (SELECT ba.id FROM bank_accounts ba JOIN banks b ON b.id=ba.bank_id WHERE b.project_id=?)',
      [projectId],
    );
    for (const number of ['10', '0001']) {
      await tile(page, number).getByRole('button', { name: 'Supprimer' }).click();
      await answer(page, 'Supprimer ce compte ?', 'Oui');
      await tile(page, number).waitFor({ state: 'detached' });
    }
    await firstUse(page).waitFor();
    expect(await bankPanel(page, 'BNI').locator('.bank-account').count()).toBe(0);
    expect(await cardTexts(page)).toEqual([expect.stringContaining('Total toutes banques\n0 Ar'), expect.stringContaining('BNI\n0 Ar')]);
    expect(await page.getByRole('button', { name: '+ Nouveau compte' }).isVisible()).toBe(true);
    await page.getByRole('button', { name: '+ Nouvelle banque' }).click();
    await form(page, 'Configurer le premier compte').waitFor();
  });
});
