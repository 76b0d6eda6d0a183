// Typing and pressing as people do, on a machine set to English: every save runs once, amounts
// read as the app writes them, and each refusal is a French message beside its field.
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { AMOUNT_NOT_WHOLE, AMOUNT_TOO_LARGE, AMOUNT_UNREADABLE, DATE_INVALID } from '../../ui/lib/inputChecks';
import { BANK_NAME_MISSING } from '../../ui/ledger/bankChecks';
import { MEMBER_NAME_MISSING } from '../../ui/ledger/memberChecks';
import { INCOME_LABEL_MISSING } from '../../ui/ledger/incomeChecks';
import { PROJECT_NAME_MISSING } from '../../ui/shell/projects';
import { select } from '../../ui/store/gateway';
import { openApp, type AppSession, openFromMenu } from '../support/browser';
import { firstProjectId, givenAccount, useHostStore } from '../support/household';
import { chooseMonth, shownMonth } from '../support/pickers';

const dialog = (page: Page, title: string) => page.getByRole('dialog', { name: title });
const count = async (sql: string, values: unknown[] = []) => Number((await select<{ n: number }>(sql, values))[0].n);

async function goTo(page: Page, title: string) {
  await openFromMenu(page, title);
}

/** The French message the page shows for a field: the field is marked invalid and described by it. */
async function messageFor(field: Locator): Promise<string> {
  await expect.poll(() => field.getAttribute('aria-invalid')).toBe('true');
  const id = await field.getAttribute('aria-describedby');
  return field.page().locator(`[id="${id}"]`).innerText();
}

async function openIncomeDialog(page: Page) {
  await page.getByRole('button', { name: '+ Nouveau revenu' }).click();
  return dialog(page, 'Nouveau revenu');
}

describe('typing and pressing on an English machine', () => {
  let app: AppSession;
  let projectId: number;
  let accountId: number;

  beforeAll(async () => {
    app = await openApp({ locale: 'en-US' });
    useHostStore(app.host);
    await app.page.locator('.nav').waitFor();
    projectId = await firstProjectId();
    ({ accountId } = await givenAccount({ projectId, bankName: 'BOA', number: '777', opening: 900 }));
  });
  afterAll(async () => {
    await app?.close();
  });

  it('records an income once when its save button is double-clicked', async () => {
    const { page } = app;
    await goTo(page, 'Sources de revenus');
    const form = await openIncomeDialog(page);
    await form.getByLabel('Source / libellé').fill('Salaire double');
    await form.getByLabel('Montant (Ar)').fill('450000');
    await form.getByRole('button', { name: 'Enregistrer le revenu' }).dblclick();
    await form.waitFor({ state: 'detached' });
    await page.locator('tbody tr').filter({ hasText: 'Salaire double' }).waitFor();
    expect(await count("SELECT COUNT(*) n FROM income_sources WHERE label='Salaire double'")).toBe(1);
  });

  it.each([
    ['1.500.000', 'points'],
    ['1 500 000', 'spaces'],
    ['1\u00a0500\u00a0000', 'no-break spaces'],
    ['1\u202f500\u202f000', 'narrow no-break spaces'],
    ['1500000', 'plain digits'],
  ])('reads %j (%s) as 1 500 000 Ar', async (typed, how) => {
    const { page } = app;
    const form = await openIncomeDialog(page);
    await form.getByLabel('Source / libellé').fill(`Montant en ${how}`);
    await form.getByLabel('Montant (Ar)').fill(typed);
    await form.getByRole('button', { name: 'Enregistrer le revenu' }).click();
    await form.waitFor({ state: 'detached' });
    expect(
      await page
        .locator('tbody tr')
        .filter({ hasText: `Montant en ${how}` })
        .innerText(),
    ).toContain('1.500.000 Ar');
    expect(await select('SELECT amount, typeof(amount) kind FROM income_sources WHERE label=?', [`Montant en ${how}`])).toEqual([
      { amount: 1_500_000, kind: 'integer' },
    ]);
  });

  it.each([
    ['12,5', AMOUNT_NOT_WHOLE],
    ['12.5', AMOUNT_NOT_WHOLE],
    ['99999999999999999', AMOUNT_TOO_LARGE],
    ['1e21', AMOUNT_UNREADABLE],
  ])('refuses the amount %j beside the field, in French, writing nothing', async (typed, message) => {
    const { page } = app;
    const before = await count('SELECT COUNT(*) n FROM income_sources');
    const form = await openIncomeDialog(page);
    await form.getByLabel('Source / libellé').fill('Refusé');
    const amount = form.getByLabel('Montant (Ar)');
    await amount.fill(typed);
    await form.getByRole('button', { name: 'Enregistrer le revenu' }).click();
    expect(await messageFor(amount)).toBe(message);
    expect(await amount.inputValue()).toBe(typed);
    expect(await count('SELECT COUNT(*) n FROM income_sources')).toBe(before);
    await form.getByRole('button', { name: 'Fermer' }).click();
  });

  it('checks its own fields: no English bubble, a French message for an empty source and a ghost year', async () => {
    const { page } = app;
    const form = await openIncomeDialog(page);
    expect(await form.locator('form').evaluate((element) => (element as HTMLFormElement).noValidate)).toBe(true);
    expect(
      await form.getByLabel('Montant (Ar)').evaluate((input) => [(input as HTMLInputElement).type, input.getAttribute('inputmode')]),
    ).toEqual(['text', 'numeric']);
    await form.getByLabel('Source / libellé').fill('   ');
    await form.getByLabel('Montant (Ar)').fill('5000');
    await form.getByLabel('Date').fill('20261-01-01');
    await form.getByRole('button', { name: 'Enregistrer le revenu' }).click();
    expect(await messageFor(form.getByLabel('Source / libellé'))).toBe(INCOME_LABEL_MISSING);
    expect(await messageFor(form.getByLabel('Date'))).toBe(DATE_INVALID);
    expect(await count("SELECT COUNT(*) n FROM income_sources WHERE date NOT LIKE '____-__-__'")).toBe(0);

    // Typing in a field takes its message away.
    await form.getByLabel('Source / libellé').fill('Vente');
    expect(await form.getByLabel('Source / libellé').getAttribute('aria-invalid')).toBeNull();
    await form.getByRole('button', { name: 'Fermer' }).click();
  });

  it('records a member once, and refuses a name of spaces', async () => {
    const { page } = app;
    await goTo(page, 'Membres de la famille');
    await page.getByRole('button', { name: '+ Nouveau membre' }).click();
    const form = dialog(page, 'Nouveau membre');
    await form.getByLabel('Nom et prénoms').fill('   ');
    await form.getByRole('button', { name: 'Enregistrer' }).click();
    expect(await messageFor(form.getByLabel('Nom et prénoms'))).toBe(MEMBER_NAME_MISSING);

    await form.getByLabel('Nom et prénoms').fill('Rasoa Double');
    await form.getByRole('button', { name: 'Enregistrer' }).dblclick();
    await form.waitFor({ state: 'detached' });
    await page.locator('tbody tr').filter({ hasText: 'Rasoa Double' }).waitFor();
    expect(await count("SELECT COUNT(*) n FROM family_members WHERE name='Rasoa Double'")).toBe(1);
  });

  it('records a budget once; the month chooser cannot be emptied', async () => {
    const { page } = app;
    await goTo(page, 'Budgets mensuels');
    await page.getByRole('button', { name: '+ Définir le budget mensuel' }).click();
    const form = dialog(page, 'Définir le budget mensuel');
    await form.getByLabel('Montant prévu (Ar)').fill('80 000');
    await form.getByRole('button', { name: 'Créer le budget' }).dblclick();
    await form.waitFor({ state: 'detached' });
    await page.locator('.budget-item').first().waitFor();
    expect(await count('SELECT COUNT(*) n FROM budget_items WHERE planned_amount=80000')).toBe(1);

    // The French month chooser always names a month: Backspace or Delete leave it as it is.
    const shown = await shownMonth(page, 'Mois');
    const month = page.getByRole('spinbutton', { name: 'Mois', exact: true });
    await month.focus();
    await month.press('Backspace');
    await month.press('Delete');
    expect(await shownMonth(page, 'Mois')).toBe(shown);
    expect(await count("SELECT COUNT(*) n FROM budget_items WHERE month NOT LIKE '____-__'")).toBe(0);
  });

  it('moves to the next detail line on Enter, adding one at the end, instead of saving the budget', async () => {
    const { page } = app;
    await chooseMonth(page, 'Mois', '2027-03');
    await page.getByRole('button', { name: '+ Définir le budget mensuel' }).click();
    const form = dialog(page, 'Définir le budget mensuel');
    await form.getByLabel('Montant prévu (Ar)').fill('50000');
    const labels = form.getByLabel('Libellé du détail');
    await labels.nth(0).fill('Riz');
    await labels.nth(0).press('Enter');
    await expect.poll(() => labels.count()).toBe(2);
    expect(await labels.nth(1).evaluate((input) => input === document.activeElement)).toBe(true);
    await page.keyboard.type('Huile');
    await form.getByLabel('Montant du détail').nth(1).fill('12,5');
    await form.getByLabel('Montant du détail').nth(1).press('Enter');
    await expect.poll(() => labels.count()).toBe(3);
    expect(await form.isVisible()).toBe(true);
    expect(await count("SELECT COUNT(*) n FROM budget_items WHERE month='2027-03'")).toBe(0);

    await form.getByRole('button', { name: 'Créer le budget' }).click();
    expect(await messageFor(form.getByLabel('Montant du détail').nth(1))).toBe(AMOUNT_NOT_WHOLE);
    expect(await count("SELECT COUNT(*) n FROM budget_items WHERE month='2027-03'")).toBe(0);
    await form.getByRole('button', { name: 'Fermer' }).click();
  });

  it('moves to the next detail line on Enter in the expense dialog too', async () => {
    const { page } = app;
    await goTo(page, 'Dépenses réelles');
    await page.getByRole('button', { name: '+ Nouvelle dépense' }).click();
    const form = dialog(page, 'Nouvelle dépense réelle');
    await form.getByLabel('Libellé', { exact: true }).fill('Marché');
    await form.getByLabel('Montant dépensé (Ar)').fill('10.000');
    const amounts = form.getByLabel('Montant du détail');
    await form.getByLabel('Libellé du détail').nth(0).fill('Riz');
    await amounts.nth(0).fill('4 000');
    await amounts.nth(0).press('Enter');
    await expect.poll(() => amounts.count()).toBe(2);
    expect(await count("SELECT COUNT(*) n FROM actual_expenses WHERE label='Marché'")).toBe(0);
    await form.getByRole('button', { name: 'Enregistrer la dépense' }).click();
    await form.waitFor({ state: 'detached' });
    expect(
      await select("SELECT d.label, d.amount FROM expense_details d JOIN actual_expenses e ON e.id=d.expense_id WHERE e.label='Marché'"),
    ).toEqual([{ label: 'Riz', amount: 4000 }]);
  });

  it('records a deposit once when its save button is double-clicked', async () => {
    const { page } = app;
    await goTo(page, 'Épargne à la banque');
    await page.getByRole('button', { name: '+ Dépôt' }).click();
    const form = dialog(page, 'Nouveau dépôt');
    await form.getByLabel('Montant (Ar)').fill('300');
    await form.getByLabel('Description').fill('Dépôt double');
    await form.getByRole('button', { name: 'Enregistrer' }).dblclick();
    await form.waitFor({ state: 'detached' });
    await page.locator('tbody tr').filter({ hasText: 'Dépôt double' }).waitFor();
    expect(await count("SELECT COUNT(*) n FROM bank_transactions WHERE description='Dépôt double'")).toBe(1);
    expect(await count("SELECT COUNT(*) n FROM actual_expenses WHERE label='Dépôt double'")).toBe(1);
  });

  it('takes the whole balance once when "Enregistrer" of a withdrawal is pressed twice fast', async () => {
    const { page } = app;
    const balance = async () =>
      count(
        "SELECT ba.opening_balance + COALESCE(SUM(CASE bt.type WHEN 'deposit' THEN bt.amount ELSE -bt.amount END),0) n FROM bank_accounts ba LEFT JOIN bank_transactions bt ON bt.bank_account_id=ba.id WHERE ba.id=?",
        [accountId],
      );
    expect(await balance()).toBe(1200);
    await page.getByRole('button', { name: '− Retrait' }).click();
    const form = dialog(page, 'Nouveau retrait');
    await form.getByLabel('Montant (Ar)').fill('1 200');
    // Two submissions in the same instant, before the button can be drawn disabled: only the
    // action's own guard stands between them and a second withdrawal.
    await form.locator('form').evaluate((element) => {
      (element as HTMLFormElement).requestSubmit();
      (element as HTMLFormElement).requestSubmit();
    });
    await form.waitFor({ state: 'detached' });
    await page.locator('.bank-account').filter({ hasText: 'Compte n° 777' }).filter({ hasText: '0 Ar' }).waitFor();
    expect(await balance()).toBe(0);
    expect(await count("SELECT COUNT(*) n FROM bank_transactions WHERE type='withdrawal'")).toBe(1);
    expect(await count("SELECT COUNT(*) n FROM income_sources WHERE source_type='bank_withdrawal'")).toBe(1);
  });

  it('says in French that a bank name is taken, with the database’s text as details only', async () => {
    const { page } = app;
    await page.getByRole('button', { name: '+ Nouvelle banque' }).click();
    const form = dialog(page, 'Nouvelle banque ou institution');
    await form.getByLabel('Nom de la banque / institution').fill('  ');
    await form.getByLabel('Numéro de compte').fill('1');
    await form.getByRole('button', { name: 'Enregistrer' }).click();
    expect(await messageFor(form.getByLabel('Nom de la banque / institution'))).toBe(BANK_NAME_MISSING);

    await form.getByLabel('Nom de la banque / institution').fill('BOA');
    await form.getByRole('button', { name: 'Enregistrer' }).click();
    const note = form.getByRole('alert');
    await note.locator('p').last().waitFor();
    expect(await note.locator('p').allInnerTexts()).toEqual([
      'Une banque ou institution porte déjà ce nom dans ce projet : choisissez un autre nom.',
      'Détails : (code: 2067) UNIQUE constraint failed: banks.project_id, banks.name',
    ]);
    expect(await form.getByLabel('Nom de la banque / institution').inputValue()).toBe('BOA');
    await form.getByRole('button', { name: 'Fermer' }).click();
    expect(await count("SELECT COUNT(*) n FROM banks WHERE name='BOA'")).toBe(1);
  });

  it('refuses a project name of spaces in French and creates nothing', async () => {
    const { page } = app;
    const before = await count('SELECT COUNT(*) n FROM projects');
    await goTo(page, 'Configuration');
    await page.getByRole('button', { name: '+ Nouveau projet' }).click();
    const ask = page.getByRole('dialog', { name: 'Nom du nouveau projet familial' });
    await ask.getByRole('textbox').fill('   ');
    await ask.getByRole('button', { name: 'OK' }).click();
    await page.getByRole('alertdialog', { name: PROJECT_NAME_MISSING }).getByRole('button', { name: 'OK' }).click();
    expect(await count('SELECT COUNT(*) n FROM projects')).toBe(before);
  });
});
