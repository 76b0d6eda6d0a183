import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openApp, type AppSession, openFromMenu } from '../support/browser';
import { formatAriary, formatDisplayDate, todayInMadagascar } from '../../ui/lib/helpers';
import { firstProjectId, useHostStore } from '../support/household';
import { messageFor } from '../support/fields';
import { DUE_BEFORE_LOAN } from '../../ui/loans/loanChecks';
import { loanTotals, tooMuch } from '../../ui/loans/loans';
import { execute, select } from '../../ui/store/gateway';

const nav = (page: Page, name: string) => openFromMenu(page, name);
const card = (page: Page, label: string) => page.locator('.card').filter({ hasText: label });
const row = (page: Page, person: string) => page.locator('tbody tr').filter({ hasText: person });

async function addLoan(page: Page, fields: { direction: string; person: string; amount: string; due?: string }) {
  await page.getByRole('button', { name: '+ Nouveau prêt ou dette' }).click();
  const dialog = page.getByRole('dialog', { name: 'Nouveau prêt ou dette' });
  await dialog.getByLabel('Sens').selectOption({ label: fields.direction });
  await dialog.getByLabel('Personne').fill(fields.person);
  await dialog.getByLabel('Montant (Ar)').fill(fields.amount);
  if (fields.due) await dialog.getByLabel('Échéance (facultatif)').fill(fields.due);
  await dialog.getByRole('button', { name: 'Enregistrer' }).click();
  return dialog;
}

describe('the loans page', () => {
  let app: AppSession;
  beforeAll(async () => {
    app = await openApp();
    await app.page.locator('.nav').getByRole('button', { name: 'Tableau de bord' }).waitFor();
    useHostStore(app.host);
    await nav(app.page, 'Prêts et dettes');
    await app.page.getByRole('heading', { name: 'Argent prêté et emprunté' }).waitFor();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('refuses a due date before the loan, then records money lent and borrowed', async () => {
    const { page } = app;
    const dialog = await addLoan(page, {
      direction: 'Argent prêté (on doit à la famille)',
      person: 'Rakoto',
      amount: '100.000',
      due: '2000-01-01',
    });
    expect(await messageFor(dialog.getByLabel('Échéance (facultatif)'))).toBe(DUE_BEFORE_LOAN);
    await dialog.getByLabel('Échéance (facultatif)').fill('');
    await dialog.getByRole('button', { name: 'Enregistrer' }).click();
    await dialog.waitFor({ state: 'detached' });
    await (
      await addLoan(page, { direction: 'Argent emprunté (la famille doit)', person: 'Soa', amount: '30 000' })
    ).waitFor({ state: 'detached' });

    await expect.poll(() => card(page, 'On doit à la famille').innerText()).toContain('100.000 Ar');
    await expect.poll(() => card(page, 'La famille doit').innerText()).toContain('30.000 Ar');
    expect(await row(page, 'Rakoto').innerText()).toMatch(new RegExp(`${formatDisplayDate(todayInMadagascar())}\\s+Rakoto\\s+Prêté`));
  });

  it('records repayments until the loan is repaid, refusing one too many', async () => {
    const { page } = app;
    await row(page, 'Rakoto').getByRole('button', { name: 'Remboursement' }).click();
    const dialog = page.getByRole('dialog', { name: 'Remboursement — Rakoto' });
    expect(await dialog.getByLabel('Montant (Ar)').inputValue()).toBe('100000');
    await dialog.getByLabel('Montant (Ar)').fill('100001');
    await dialog.getByRole('button', { name: 'Enregistrer le remboursement' }).click();
    expect(await messageFor(dialog.getByLabel('Montant (Ar)'))).toBe(tooMuch(100000));
    await dialog.getByLabel('Montant (Ar)').fill('40.000');
    await dialog.getByRole('button', { name: 'Enregistrer le remboursement' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => row(page, 'Rakoto').innerText()).toMatch(/40\.000 Ar\s+60\.000 Ar\s+En cours/);

    await row(page, 'Rakoto').getByRole('button', { name: 'Remboursement' }).click();
    await dialog.getByRole('button', { name: 'Enregistrer le remboursement' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => row(page, 'Rakoto').innerText()).toContain('Soldé');
    expect(await row(page, 'Rakoto').getByRole('button', { name: 'Remboursement' }).count()).toBe(0);
  });

  it('shows what is owed each way on the dashboard, and the repayments as incomes', async () => {
    const { page } = app;
    await nav(page, 'Tableau de bord');
    await expect.poll(() => card(page, 'La famille doit').innerText()).toContain('30.000 Ar');
    expect(await card(page, 'On doit à la famille').innerText()).toContain('0 Ar');
    await nav(page, 'Sources de revenus');
    await page.getByText('Remboursement de Rakoto').first().waitFor();
    expect(await page.getByText('Remboursement de Rakoto').count()).toBe(2);
  });

  it('records a loan once when its save button is double-clicked', async () => {
    const { page } = app;
    await nav(page, 'Prêts et dettes');
    await page.getByRole('button', { name: '+ Nouveau prêt ou dette' }).click();
    const dialog = page.getByRole('dialog', { name: 'Nouveau prêt ou dette' });
    await dialog.getByLabel('Personne').fill('Hery');
    await dialog.getByLabel('Montant (Ar)').fill('5.000');
    await dialog.getByRole('button', { name: 'Enregistrer' }).dblclick();
    await dialog.waitFor({ state: 'detached' });
    await row(page, 'Hery').waitFor();
    expect(await select("SELECT person,total_amount FROM debts WHERE person='Hery'")).toEqual([{ person: 'Hery', total_amount: 5000 }]);
  });

  it('deletes a loan with its repayments after asking, and says so', async () => {
    const { page } = app;
    await row(page, 'Rakoto').getByRole('button', { name: 'Supprimer' }).click();
    await page
      .getByRole('dialog', { name: 'Supprimer le prêt de Rakoto et ses remboursements ?' })
      .getByRole('button', { name: 'Oui' })
      .click();
    await expect.poll(() => page.getByRole('status').innerText()).toBe('Prêt supprimé');
    await row(page, 'Rakoto').waitFor({ state: 'detached' });
    expect(await select("SELECT COUNT(*) n FROM income_sources WHERE label='Remboursement de Rakoto'")).toEqual([{ n: 0 }]);
  });

  it('draws a long list near the view, counts every loan and reaches the last one by scrolling', async () => {
    const { page } = app;
    const count = 80;
    await execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<?) INSERT INTO debts(project_id,direction,person,total_amount,lent_on) SELECT ?, 'owed', 'Voisin ' || printf('%02d', i), 1000, date('2020-01-01', '+' || i || ' days') FROM n",
      [count, await firstProjectId()],
    );
    await nav(page, 'Tableau de bord');
    await nav(page, 'Prêts et dettes');
    await row(page, 'Voisin 80').waitFor();
    const { owedToFamily } = await loanTotals(await firstProjectId());
    expect(owedToFamily).toBeGreaterThanOrEqual(count * 1000);
    expect(await card(page, 'On doit à la famille').innerText()).toContain(formatAriary(owedToFamily));
    await page.evaluate(() => window.scrollTo(0, 0));
    const drawn = () => page.locator('tbody tr:not(.long-table-spacer)').filter({ hasText: 'Voisin ' }).allTextContents();
    expect((await drawn()).length).toBeLessThan(count);
    // The open loans come newest first: the oldest is the last of them.
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await row(page, 'Voisin 01').waitFor({ timeout: 10_000 });
    await row(page, 'Voisin 01').getByRole('button', { name: 'Modifier' }).click();
    const dialog = page.getByRole('dialog', { name: 'Modifier le prêt' });
    expect(await dialog.getByLabel('Personne').inputValue()).toBe('Voisin 01');
    await dialog.getByRole('button', { name: 'Fermer' }).click();
  });
});
