import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openApp, type AppSession, openFromMenu } from '../support/browser';
import { currentMonth } from '../../ui/lib/helpers';
import { previousMonth } from '../../ui/ledger/budgetCopy';
import { firstProjectId, givenBudget, useHostStore } from '../support/household';
import { execute } from '../../ui/store/gateway';

describe('copying the previous month on the budgets page', () => {
  let app: AppSession;
  beforeAll(async () => {
    app = await openApp();
    const { page, host } = app;
    await page.locator('.nav').getByRole('button', { name: 'Tableau de bord' }).waitFor();
    useHostStore(host);
    const projectId = await firstProjectId();
    const food = await givenBudget({ projectId, month: previousMonth(currentMonth()), category: 'Alimentation', planned: 300000 });
    await execute('INSERT INTO budget_details(budget_id,label,planned_amount,position) VALUES(?,?,?,?)', [food, 'Riz', 200000, 0]);
    await givenBudget({ projectId, month: previousMonth(currentMonth()), category: 'Transport', planned: 40000 });
    await givenBudget({ projectId, month: currentMonth(), category: 'Transport', planned: 55000 });
    await openFromMenu(page, 'Budgets mensuels');
    await page.getByRole('heading', { name: 'Budgets du mois' }).waitFor();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('lists what it will copy, asks first, copies once and says how many were added', async () => {
    const { page } = app;
    await page.getByRole('heading', { name: 'Transport', exact: true }).waitFor();
    await page.getByRole('button', { name: 'Copier le mois précédent' }).click();
    const question = page.getByRole('dialog', { name: 'Copier ces budgets du mois précédent ? Alimentation (300.000 Ar)' });
    await question.getByRole('button', { name: 'Non' }).click();
    expect(await page.getByRole('heading', { name: 'Alimentation', exact: true }).count()).toBe(0);

    await page.getByRole('button', { name: 'Copier le mois précédent' }).click();
    await question.getByRole('button', { name: 'Oui' }).click();
    await page.getByRole('alertdialog', { name: '1 budget ajouté.' }).getByRole('button', { name: 'OK' }).click();
    await page.getByRole('heading', { name: 'Alimentation', exact: true }).waitFor();
    // Transport keeps this month's own amount.
    const transport = page.locator('.budget-item').filter({ hasText: 'Transport' });
    await transport.scrollIntoViewIfNeeded();
    await expect.poll(() => transport.innerText()).toContain('55.000 Ar');

    await page.getByRole('button', { name: 'Copier le mois précédent' }).click();
    await page
      .getByRole('alertdialog', { name: 'Aucun budget à copier : le mois précédent n’a pas de budget qui manque à ce mois-ci.' })
      .getByRole('button', { name: 'OK' })
      .click();
    expect(await page.getByRole('heading', { name: 'Alimentation', exact: true }).count()).toBe(1);
  });
});
