import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openApp, type AppSession, openFromMenu } from '../support/browser';
import { currentMonth, formatDisplayDate } from '../../ui/lib/helpers';
import { dueDate } from '../../ui/recurring/recurring';
import { firstProjectId, useHostStore } from '../support/household';
import { select } from '../../ui/store/gateway';
import { AMOUNT_NOT_WHOLE } from '../../ui/lib/inputChecks';
import { DAY_OUT_OF_RANGE } from '../../ui/recurring/recurringChecks';
import { messageFor } from '../support/fields';

const nav = (page: Page, name: string) => openFromMenu(page, name);
const due = (page: Page) => page.locator('section.recurring-due');
const dueRow = (page: Page, label: string) => due(page).locator('tr').filter({ hasText: label });

async function addTemplate(page: Page, fields: { kind?: string; label: string; amount: string; day: string; category?: string }) {
  await page.getByRole('button', { name: '+ Nouvelle opération récurrente' }).click();
  const dialog = page.getByRole('dialog', { name: 'Nouvelle opération récurrente' });
  if (fields.kind) await dialog.getByLabel('Type').selectOption({ label: fields.kind });
  await dialog.getByLabel('Libellé').fill(fields.label);
  await dialog.getByLabel('Montant (Ar)').fill(fields.amount);
  await dialog.getByLabel('Jour du mois').fill(fields.day);
  if (fields.category) await dialog.getByLabel('Catégorie de budget').selectOption(fields.category);
  await dialog.getByRole('button', { name: 'Enregistrer' }).click();
  await dialog.waitFor({ state: 'detached' });
}

describe('recurring entries', () => {
  let app: AppSession;
  let projectId: number;
  beforeAll(async () => {
    app = await openApp();
    await app.page.locator('.nav').getByRole('button', { name: 'Tableau de bord' }).waitFor();
    useHostStore(app.host);
    projectId = await firstProjectId();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('keeps templates on their page, checking the day first', async () => {
    const { page } = app;
    await nav(page, 'Opérations récurrentes');
    await page.getByText('Aucune donnée pour cette période.').waitFor();
    await page.getByRole('button', { name: '+ Nouvelle opération récurrente' }).click();
    const dialog = page.getByRole('dialog', { name: 'Nouvelle opération récurrente' });
    await dialog.getByLabel('Libellé').fill('Loyer');
    await dialog.getByLabel('Montant (Ar)').fill('250.000');
    await dialog.getByLabel('Jour du mois').fill('40');
    await dialog.getByRole('button', { name: 'Enregistrer' }).click();
    expect(await messageFor(dialog.getByLabel('Jour du mois'))).toBe(DAY_OUT_OF_RANGE);
    expect(await select('SELECT id FROM recurring_entries WHERE project_id=?', [projectId])).toEqual([]);
    await dialog.getByRole('button', { name: 'Fermer' }).click();

    await addTemplate(page, { label: 'Loyer', amount: '250000', day: '5', category: 'Logement' });
    await addTemplate(page, { kind: 'Revenu', label: 'Salaire', amount: '900 000', day: '1' });
    await addTemplate(page, { label: 'Écolage', amount: '60000', day: '10', category: 'Éducation' });
    const rows = page.locator('tbody tr');
    await expect.poll(() => rows.count()).toBe(3);
    expect(await rows.nth(0).innerText()).toMatch(/Le 1\s+Salaire\s+Revenu mensuel/);
    expect(await rows.nth(1).innerText()).toContain('Logement');
  });

  it('offers them on the dashboard, entering nothing without the user’s word', async () => {
    const { page } = app;
    await nav(page, 'Tableau de bord');
    await due(page).getByRole('heading', { name: 'À saisir ce mois-ci' }).waitFor();
    expect(await due(page).locator('tr').count()).toBe(3);

    const date = formatDisplayDate(dueDate(currentMonth(), 5));
    await dueRow(page, 'Loyer').getByRole('button', { name: 'Saisir', exact: true }).click();
    await page
      .getByRole('dialog', { name: `Saisir « Loyer » de 250.000 Ar au ${date} ?` })
      .getByRole('button', { name: 'Non' })
      .click();
    expect(await select('SELECT id FROM actual_expenses WHERE project_id=?', [projectId])).toEqual([]);

    await dueRow(page, 'Loyer').getByRole('button', { name: 'Saisir', exact: true }).click();
    await page
      .getByRole('dialog', { name: `Saisir « Loyer » de 250.000 Ar au ${date} ?` })
      .getByRole('button', { name: 'Oui' })
      .click();
    await dueRow(page, 'Loyer').waitFor({ state: 'detached' });

    await dueRow(page, 'Salaire').getByRole('button', { name: 'Saisir un autre montant' }).click();
    const input = page.getByRole('dialog', { name: 'Montant de « Salaire » pour ce mois (Ar)' });
    expect(await input.getByRole('textbox').inputValue()).toBe('900000');
    await input.getByRole('textbox').fill('9,5');
    await input.getByRole('button', { name: 'OK' }).click();
    await page.getByRole('alertdialog', { name: AMOUNT_NOT_WHOLE }).getByRole('button', { name: 'OK' }).click();
    expect(await select('SELECT id FROM income_sources WHERE project_id=?', [projectId])).toEqual([]);

    await dueRow(page, 'Salaire').getByRole('button', { name: 'Saisir un autre montant' }).click();
    await input.getByRole('textbox').fill('950.000');
    await input.getByRole('button', { name: 'OK' }).click();
    await dueRow(page, 'Salaire').waitFor({ state: 'detached' });

    await dueRow(page, 'Écolage').getByRole('button', { name: 'Ignorer ce mois' }).click();
    await page.getByRole('dialog', { name: 'Ignorer « Écolage » pour ce mois ?' }).getByRole('button', { name: 'Oui' }).click();
    await due(page).waitFor({ state: 'detached' });

    expect(await select('SELECT label,amount FROM actual_expenses WHERE project_id=?', [projectId])).toEqual([
      { label: 'Loyer', amount: 250000 },
    ]);
    expect(await select('SELECT label,amount FROM income_sources WHERE project_id=?', [projectId])).toEqual([
      { label: 'Salaire', amount: 950000 },
    ]);
    await expect
      .poll(() => page.locator('.card').filter({ hasText: 'Nouveaux revenus de la période' }).innerText())
      .toContain('950.000 Ar');
  });

  it('suspends a template, which the dashboard then no longer offers, and takes it up again', async () => {
    const { page } = app;
    await nav(page, 'Opérations récurrentes');
    await addTemplate(page, { label: 'Abonnement', amount: '30000', day: '3' });
    const row = page.locator('tbody tr').filter({ hasText: 'Abonnement' });
    await row.getByRole('button', { name: 'Suspendre' }).click();
    await row.getByText('Suspendue').waitFor();
    await page.getByText('Opération récurrente suspendue').waitFor();
    expect(await select("SELECT active FROM recurring_entries WHERE label='Abonnement'")).toEqual([{ active: 0 }]);

    await nav(page, 'Tableau de bord');
    await page.locator('.card').first().waitFor();
    expect(await dueRow(page, 'Abonnement').count()).toBe(0);

    await nav(page, 'Opérations récurrentes');
    await row.getByRole('button', { name: 'Reprendre' }).click();
    await row.getByRole('button', { name: 'Suspendre' }).waitFor();
    expect(await row.getByText('Suspendue').count()).toBe(0);
    await nav(page, 'Tableau de bord');
    await dueRow(page, 'Abonnement').waitFor();
  });
});
