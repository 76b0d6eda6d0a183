import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openApp, type AppSession, openFromMenu } from '../support/browser';
import { firstProjectId, givenAccount, givenBudget, givenIncome, givenMember, useHostStore } from '../support/household';
import { listBankAccounts } from '../../ui/ledger/banks';
import { saveExpense } from '../../ui/ledger/expenses';
import { deleteMember } from '../../ui/ledger/members';
import { select } from '../../ui/store/gateway';
import { currentMonth } from '../../ui/lib/helpers';

const month = currentMonth();
const previousMonth = (() => {
  const [year, m] = month.split('-').map(Number);
  return m === 1 ? `${year - 1}-12` : `${year}-${String(m - 1).padStart(2, '0')}`;
})();

const dialog = (page: Page, title: string) => page.getByRole('dialog', { name: title });
const rows = (page: Page) => page.locator('.content table tbody tr');
const row = (page: Page, text: string) => rows(page).filter({ hasText: text });
const card = (page: Page, label: string) => page.locator('.card').filter({ hasText: label }).locator('strong');
const total = (page: Page) => page.locator('.toolbar .bad');

async function goTo(page: Page, title: string) {
  await openFromMenu(page, title);
}

async function acknowledge(page: Page, message: string) {
  await page.getByRole('alertdialog', { name: message }).getByRole('button', { name: 'OK' }).click();
}

async function answer(page: Page, question: string, button: 'Oui' | 'Non') {
  await page.getByRole('dialog', { name: question }).getByRole('button', { name: button }).click();
}

describe('the expenses page', () => {
  let app: AppSession;
  let projectId: number;
  let accountId: number;

  beforeAll(async () => {
    app = await openApp();
    useHostStore(app.host);
    await app.page.locator('.nav').waitFor();
    projectId = await firstProjectId();
    // The household as earlier pages left it: a member, budgets of the month, an account and a salary.
    await givenMember({ projectId, name: 'Haingo' });
    await givenBudget({ projectId, month, category: 'Scolarité', planned: 50000 });
    await givenBudget({ projectId, month, category: 'Loyer', nature: 'debt', planned: 200000 });
    accountId = (await givenAccount({ projectId, bankName: 'BNI', number: '001', opening: 0 })).accountId;
    await givenBudget({ projectId, month, category: 'Épargne', nature: 'saving', planned: 40000, savingsAccountId: accountId });
    await givenIncome({ projectId, date: `${month}-01`, amount: 100000, label: 'Salaire' });
    await goTo(app.page, 'Dépenses réelles');
    await app.page.getByRole('heading', { name: 'Dépenses réellement effectuées' }).waitFor();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('fills nature, label and account from the chosen budget', async () => {
    const { page } = app;
    await page.getByRole('button', { name: '+ Nouvelle dépense' }).click();
    const form = dialog(page, 'Nouvelle dépense réelle');
    await form.getByLabel('Budget mensuel associé').selectOption({ label: 'Loyer · reste 200.000 Ar' });
    expect(await form.getByLabel('Nature').inputValue()).toBe('family_debt');
    expect(await form.getByLabel('Libellé', { exact: true }).inputValue()).toBe('Loyer');

    await form.getByLabel('Budget mensuel associé').selectOption({ label: 'Épargne · reste 40.000 Ar' });
    expect(await form.getByLabel('Nature').inputValue()).toBe('saving');
    expect(await form.getByLabel('Compte qui reçoit l’épargne').inputValue()).toBe(String(accountId));

    await form.getByLabel('Budget mensuel associé').selectOption({ label: 'Sans budget associé' });
    expect(await form.getByLabel('Nature').inputValue()).toBe('saving');
    expect(await form.getByLabel('Libellé', { exact: true }).inputValue()).toBe('Épargne');

    // A label the user typed is theirs: another budget changes the nature, not the label.
    await form.getByLabel('Libellé', { exact: true }).fill('Quelque chose');
    await form.getByLabel('Budget mensuel associé').selectOption({ label: 'Loyer · reste 200.000 Ar' });
    expect(await form.getByLabel('Nature').inputValue()).toBe('family_debt');
    expect(await form.getByLabel('Libellé', { exact: true }).inputValue()).toBe('Quelque chose');
    await form.getByLabel('Budget mensuel associé').selectOption({ label: 'Épargne · reste 40.000 Ar' });

    await form.getByLabel('Nature').selectOption({ label: 'Dépense payée' });
    expect(await form.getByLabel('Compte qui reçoit l’épargne').count()).toBe(0);
    await form.getByLabel('Nature').selectOption({ label: 'Épargne à la banque' });
    expect(await form.getByLabel('Compte qui reçoit l’épargne').inputValue()).toBe('');
    await form.getByRole('button', { name: 'Fermer' }).click();
  });

  it('records an expense against a budget with a member and detail lines', async () => {
    const { page } = app;
    await page.getByRole('button', { name: '+ Nouvelle dépense' }).click();
    const form = dialog(page, 'Nouvelle dépense réelle');
    await form.getByLabel('Budget mensuel associé').selectOption({ label: 'Scolarité · reste 50.000 Ar' });
    await form.getByLabel('Membre concerné').selectOption({ label: 'Haingo' });
    await form.getByLabel('Libellé', { exact: true }).fill('Rentrée scolaire');
    await form.getByLabel('Montant dépensé (Ar)').fill('30000');
    await form.getByPlaceholder('Ex. Pantalon, chemise, chaussures…').fill('Cahiers');
    await form.getByPlaceholder('Montant (Ar)').fill('10000');
    await form.getByRole('button', { name: '+ Ajouter un détail' }).click();
    await form.getByPlaceholder('Ex. Pantalon, chemise, chaussures…').nth(1).fill('Uniforme');
    await form.getByPlaceholder('Montant (Ar)').nth(1).fill('15000');
    expect(await form.locator('.detail-total').innerText()).toBe('Détails : 25.000 Ar · Non détaillé : 5.000 Ar');
    await form.getByRole('button', { name: 'Enregistrer la dépense' }).click();
    await form.waitFor({ state: 'detached' });

    const saved = row(page, 'Rentrée scolaire');
    await saved.waitFor();
    const cells = await saved.locator('td').allInnerTexts();
    expect(cells.slice(1, 7)).toEqual([
      'Dépense payée',
      'Rentrée scolaire\nCahiers : 10.000 Ar\nUniforme : 15.000 Ar',
      'Haingo',
      'Scolarité',
      '—',
      '30.000 Ar',
    ]);
    expect(await total(page).innerText()).toBe('Total : 30.000 Ar');
    await expect.poll(() => card(page, 'Dépenses du mois').innerText()).toBe('30.000 Ar');
    await expect.poll(() => card(page, 'Reste disponible').innerText()).toBe('70.000 Ar');
  });

  it('finds the expense by a detail’s label and shows all of its lines', async () => {
    const { page } = app;
    const search = page.getByPlaceholder('Rechercher…');
    await search.fill('zzz');
    await page.getByText('Aucune donnée pour cette période.').waitFor();
    expect(await total(page).innerText()).toBe('Total : 0 Ar');
    await expect.poll(() => card(page, 'Dépenses du mois').innerText()).toBe('30.000 Ar');

    await search.fill('unifor');
    await row(page, 'Rentrée scolaire').waitFor();
    expect(await rows(page).count()).toBe(1);
    expect(await row(page, 'Rentrée scolaire').locator('.expense-details').innerText()).toBe('Cahiers : 10.000 Ar\nUniforme : 15.000 Ar');
    await search.fill('');
  });

  it('changes the expense into a saving paid into an account', async () => {
    const { page } = app;
    await row(page, 'Rentrée scolaire').getByRole('button', { name: 'Modifier' }).click();
    const form = dialog(page, 'Modifier la dépense');
    // The remainder already counts the expense being changed.
    expect(await form.getByLabel('Budget mensuel associé').locator('option:checked').innerText()).toBe('Scolarité · reste 20.000 Ar');
    expect(await form.getByPlaceholder('Ex. Pantalon, chemise, chaussures…').nth(1).inputValue()).toBe('Uniforme');
    await form.getByLabel('Nature').selectOption({ label: 'Épargne à la banque' });
    await form.getByLabel('Compte qui reçoit l’épargne').selectOption({ label: 'BNI · 001' });
    await form.getByRole('button', { name: 'Enregistrer la dépense' }).click();
    await form.waitFor({ state: 'detached' });

    const saved = row(page, 'Rentrée scolaire');
    await saved.getByText('Épargne à la banque').waitFor();
    expect(await saved.locator('td').nth(5).innerText()).toBe('BNI · 001');
    await expect.poll(() => card(page, 'Reste disponible').innerText()).toBe('70.000 Ar');

    await goTo(page, 'Épargne à la banque');
    await page.locator('.bank-account').filter({ hasText: 'Compte n° 001' }).getByText('30.000 Ar').waitFor();
    const movement = page.locator('table tbody tr').filter({ hasText: 'Rentrée scolaire' });
    await movement.waitFor(); // the tiles and the movements arrive separately
    expect(await movement.locator('td').allInnerTexts()).toEqual([
      expect.any(String),
      'BNI',
      '001',
      'Dépôt',
      'Rentrée scolaire',
      '+ 30.000 Ar',
      'Supprimer',
    ]);
    await goTo(page, 'Dépenses réelles');
  });

  it('deletes the expense after confirmation, and its deposit with it', async () => {
    const { page } = app;
    await row(page, 'Rentrée scolaire').getByRole('button', { name: 'Supprimer' }).click();
    await answer(page, 'Supprimer cette dépense ?', 'Non');
    expect(await row(page, 'Rentrée scolaire').count()).toBe(1);

    await row(page, 'Rentrée scolaire').getByRole('button', { name: 'Supprimer' }).click();
    await answer(page, 'Supprimer cette dépense ?', 'Oui');
    await page.getByText('Aucune donnée pour cette période.').waitFor();
    await expect.poll(() => card(page, 'Reste disponible').innerText()).toBe('100.000 Ar');
    expect((await listBankAccounts(projectId))[0].balance).toBe(0);
  });

  it('refuses a date outside the displayed month and details above the amount, keeping what was typed', async () => {
    const { page } = app;
    await page.getByRole('button', { name: '+ Nouvelle dépense' }).click();
    const form = dialog(page, 'Nouvelle dépense réelle');
    await form.getByLabel('Date').fill(`${previousMonth}-28`);
    await form.getByLabel('Libellé', { exact: true }).fill('Taxi-be');
    await form.getByLabel('Montant dépensé (Ar)').fill('5000');
    await form.getByPlaceholder('Montant (Ar)').fill('6000');
    await form.getByRole('button', { name: 'Enregistrer la dépense' }).click();
    await acknowledge(page, 'La date doit appartenir au mois actuellement affiché.');
    expect(await form.getByLabel('Libellé', { exact: true }).inputValue()).toBe('Taxi-be');

    await form.getByLabel('Date').fill(`${month}-01`);
    await form.getByRole('button', { name: 'Enregistrer la dépense' }).click();
    await acknowledge(page, 'Le total des détails ne peut pas dépasser le montant de la dépense.');
    expect(await form.getByPlaceholder('Montant (Ar)').inputValue()).toBe('6000');

    await form.getByPlaceholder('Montant (Ar)').fill('5000');
    await form.getByRole('button', { name: 'Enregistrer la dépense' }).click();
    await form.waitFor({ state: 'detached' });
    await row(page, 'Taxi-be').waitFor();
    expect(await row(page, 'Taxi-be').locator('td').nth(2).innerText()).toBe('Taxi-be\nDétail : 5.000 Ar');
  });
  it('changes nothing and says why when the chosen member was deleted meanwhile, keeping the dialog as typed', async () => {
    const { page } = app;
    const memberId = await givenMember({ projectId, name: 'Rivo' });
    await saveExpense({
      projectId,
      date: `${month}-05`,
      budgetId: null,
      nature: 'saving',
      label: 'Épargne vacances',
      amount: 80000,
      note: '',
      bankAccountId: accountId,
      memberId,
      details: [
        { label: 'Billets', amount: 50000 },
        { label: 'Hôtel', amount: 30000 },
      ],
    });
    await goTo(page, 'Épargne à la banque');
    await goTo(page, 'Dépenses réelles');
    await row(page, 'Épargne vacances').getByRole('button', { name: 'Modifier' }).click();
    const form = dialog(page, 'Modifier la dépense');
    await form.getByLabel('Libellé', { exact: true }).fill('Épargne vacances d’été');
    // Another page deletes the member while this dialog is open.
    await deleteMember(memberId);
    await form.getByRole('button', { name: 'Enregistrer la dépense' }).click();

    const refusal = form.getByRole('alert');
    await refusal.waitFor();
    expect(await refusal.locator('p').allInnerTexts()).toEqual([
      'Un élément choisi (membre, budget, compte ou projet) n’existe plus : il a sans doute été supprimé entre-temps, peut-être dans une autre fenêtre. Rien n’a été enregistré.',
      'Détails : (code: 787) FOREIGN KEY constraint failed',
    ]);
    expect(await form.getByLabel('Libellé', { exact: true }).inputValue()).toBe('Épargne vacances d’été');
    expect((await listBankAccounts(projectId))[0].balance).toBe(80000);
    const [saved] = await select(
      'SELECT label, (SELECT COUNT(*) FROM expense_details WHERE expense_id = e.id) lines FROM actual_expenses e WHERE label LIKE ?',
      ['Épargne vacances%'],
    );
    expect(saved).toEqual({ label: 'Épargne vacances', lines: 2 });
    // The list shown meanwhile is the one from before the refused save.
    expect(await row(page, 'Épargne vacances').locator('td').nth(2).innerText()).toBe(
      'Épargne vacances\nBillets : 50.000 Ar\nHôtel : 30.000 Ar',
    );
    await form.getByRole('button', { name: 'Fermer' }).click();
  });

  it('records an expense once when its save button is double-clicked, and deletes it once confirmed, one deletion at a time', async () => {
    const { page } = app;
    const count = async () => (await select<{ n: number }>("SELECT COUNT(*) n FROM actual_expenses WHERE label='Pousse-pousse'"))[0].n;
    await page.getByRole('button', { name: '+ Nouvelle dépense' }).click();
    const form = dialog(page, 'Nouvelle dépense réelle');
    await form.getByLabel('Libellé', { exact: true }).fill('Pousse-pousse');
    await form.getByLabel('Montant dépensé (Ar)').fill('1500');
    await form.getByRole('button', { name: 'Enregistrer la dépense' }).dblclick();
    await form.waitFor({ state: 'detached' });
    await expect.poll(() => row(page, 'Pousse-pousse').count()).toBe(1);
    expect(await count()).toBe(1);

    const otherRowsDelete = row(page, 'Taxi-be').getByRole('button', { name: 'Supprimer' });
    await row(page, 'Pousse-pousse').getByRole('button', { name: 'Supprimer' }).click();
    // While the deletion is under way, its row says so and no other row can be deleted.
    await expect.poll(() => row(page, 'Pousse-pousse').getByRole('button', { name: 'Suppression…' }).count()).toBe(1);
    await expect.poll(() => otherRowsDelete.isDisabled()).toBe(true);
    await answer(page, 'Supprimer cette dépense ?', 'Oui');
    await expect.poll(() => row(page, 'Pousse-pousse').count()).toBe(0);
    expect(await count()).toBe(0);
    await expect.poll(() => otherRowsDelete.isDisabled()).toBe(false);
  });

  it('shows the saved expense, the total and the cards as the dialog closes, in the same drawing', async () => {
    const { page } = app;
    await page.getByRole('button', { name: '+ Nouvelle dépense' }).click();
    const form = dialog(page, 'Nouvelle dépense réelle');
    await form.getByLabel('Libellé', { exact: true }).fill('Marché du samedi');
    await form.getByLabel('Montant dépensé (Ar)').fill('7000');
    const spentBefore = await card(page, 'Dépenses du mois').innerText();
    // What the page shows at the very change that removes the dialog.
    const atClosing = page.evaluate(
      () =>
        new Promise<{ listed: boolean; spent: string }>((resolve) => {
          const watcher = new MutationObserver(() => {
            if (document.querySelector('[role="dialog"]')) return;
            watcher.disconnect();
            const cards = [...document.querySelectorAll('.card')];
            resolve({
              listed: [...document.querySelectorAll('.content tbody tr')].some((tr) => tr.textContent?.includes('Marché du samedi')),
              spent: cards.find((card) => card.textContent?.includes('Dépenses du mois'))?.querySelector('strong')?.textContent ?? '',
            });
          });
          watcher.observe(document.body, { subtree: true, childList: true });
        }),
    );
    await form.getByRole('button', { name: 'Enregistrer la dépense' }).click();
    const seen = await atClosing;
    expect(seen.listed).toBe(true);
    expect(seen.spent).not.toBe(spentBefore);
    expect(seen.spent).toBe(await card(page, 'Dépenses du mois').innerText());
  });
});
