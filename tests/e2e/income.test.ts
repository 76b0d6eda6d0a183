import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { currentMonth, formatDisplayDate, monthRange, todayInMadagascar } from '../../ui/lib/helpers';
import { openApp, type AppSession, openFromMenu } from '../support/browser';
import { chooseMonth, shownMonth } from '../support/pickers';

const card = (page: Page, label: string) => page.locator('.card').filter({ hasText: label });
const row = (page: Page, label: string) => page.locator('tbody tr').filter({ hasText: label });
const form = (page: Page, title: string) => page.getByRole('dialog', { name: title });

function nextMonth(month: string): string {
  const { to } = monthRange(month);
  const day = new Date(`${to}T12:00:00Z`);
  day.setUTCDate(day.getUTCDate() + 1);
  return day.toISOString().slice(0, 7);
}

async function recordIncome(page: Page, income: { label: string; amount: string; nature?: string; note?: string }) {
  await page.getByRole('button', { name: '+ Nouveau revenu' }).click();
  const dialog = form(page, 'Nouveau revenu');
  if (income.nature) await dialog.getByLabel('Nature du revenu').selectOption({ label: income.nature });
  await dialog.getByLabel('Source / libellé').fill(income.label);
  await dialog.getByLabel('Montant (Ar)').fill(income.amount);
  if (income.note) await dialog.getByLabel('Note (facultatif)').fill(income.note);
  await dialog.getByRole('button', { name: 'Enregistrer le revenu' }).click();
  await dialog.waitFor({ state: 'detached' });
}

describe('the incomes page', () => {
  let app: AppSession;
  beforeAll(async () => {
    app = await openApp();
    await openFromMenu(app.page, 'Sources de revenus');
    await app.page.getByRole('heading', { name: 'Revenus du mois' }).waitFor();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('opens on the current month with nothing recorded', async () => {
    const { page } = app;
    expect(await shownMonth(page, 'Mois')).toBe(currentMonth());
    expect(await page.getByText('Aucune donnée pour cette période.').isVisible()).toBe(true);
    expect(await page.locator('.card').allInnerTexts()).toEqual([
      expect.stringContaining('Report du mois précédent\n0 Ar'),
      expect.stringContaining('Revenus saisis ce mois\n0 Ar'),
      expect.stringContaining('Dépenses et dépôts\n0 Ar'),
      expect.stringContaining('Reste disponible\n0 Ar'),
    ]);
    await expect.poll(() => card(page, 'Reste disponible').getAttribute('class')).toBe('card income');
  });

  it('records incomes dated today by default', async () => {
    const { page } = app;
    await page.getByRole('button', { name: '+ Nouveau revenu' }).click();
    expect(await form(page, 'Nouveau revenu').getByLabel('Date').inputValue()).toBe(formatDisplayDate(todayInMadagascar()));
    await form(page, 'Nouveau revenu').getByRole('button', { name: 'Fermer' }).click();

    await recordIncome(page, { label: '  Salaire Rakoto ', amount: '450000', note: 'mars' });
    await recordIncome(page, { label: 'Vente de poulets', amount: '30000', nature: 'Autre revenu' });

    const salary = await row(page, 'Salaire Rakoto').innerText();
    expect(salary).toContain(formatDisplayDate(todayInMadagascar()));
    expect(salary).toContain('Revenu mensuel');
    expect(salary).toContain('450.000 Ar');
    expect(await row(page, 'Vente de poulets').innerText()).toContain('Autre revenu');
    expect(await page.getByText('Revenus enregistrés : 480.000 Ar').isVisible()).toBe(true);
    await expect.poll(() => card(page, 'Reste disponible').innerText()).toContain('480.000 Ar');
  });

  it('searches as the user types; the cards keep the whole month', async () => {
    const { page } = app;
    // One reload per keystroke; only the last one may show.
    await page.getByPlaceholder('Rechercher une source…').pressSequentially('E P');
    await expect.poll(() => page.locator('tbody tr').count()).toBe(1);
    expect(await page.getByText('Revenus enregistrés : 30.000 Ar').isVisible()).toBe(true);
    await expect.poll(() => card(page, 'Revenus saisis ce mois').innerText()).toContain('480.000 Ar');

    await page.getByPlaceholder('Rechercher une source…').fill('%');
    await expect.poll(() => page.locator('tbody tr').count()).toBe(2);
    await page.getByPlaceholder('Rechercher une source…').fill('');
  });

  it('changes an income', async () => {
    const { page } = app;
    await row(page, 'Vente de poulets').getByRole('button', { name: 'Modifier' }).click();
    const dialog = form(page, 'Modifier le revenu');
    expect(await dialog.getByLabel('Source / libellé').inputValue()).toBe('Vente de poulets');
    expect(await dialog.getByLabel('Nature du revenu').inputValue()).toBe('other');
    await dialog.getByLabel('Montant (Ar)').fill('35000');
    await dialog.getByRole('button', { name: 'Enregistrer les modifications' }).click();
    await expect.poll(() => row(page, 'Vente de poulets').innerText()).toContain('35.000 Ar');
    await expect.poll(() => card(page, 'Revenus saisis ce mois').innerText()).toContain('485.000 Ar');
  });

  it('deletes an income only once the user agrees', async () => {
    const { page } = app;
    await row(page, 'Salaire Rakoto').getByRole('button', { name: 'Supprimer' }).click();
    await page.getByRole('dialog', { name: 'Supprimer ce revenu ?' }).getByRole('button', { name: 'Non' }).click();
    expect(await row(page, 'Salaire Rakoto').count()).toBe(1);

    await row(page, 'Salaire Rakoto').getByRole('button', { name: 'Supprimer' }).click();
    await page.getByRole('dialog', { name: 'Supprimer ce revenu ?' }).getByRole('button', { name: 'Oui' }).click();
    await expect.poll(() => row(page, 'Salaire Rakoto').count()).toBe(0);
    await expect.poll(() => card(page, 'Reste disponible').innerText()).toContain('35.000 Ar');
  });

  it('carries the month over into the next, where a new income starts on the first day', async () => {
    const { page } = app;
    const next = nextMonth(currentMonth());
    await chooseMonth(page, 'Mois', next);
    await expect.poll(() => card(page, 'Report du mois précédent').innerText()).toContain('35.000 Ar');
    await expect.poll(() => card(page, 'Revenus saisis ce mois').innerText()).toContain('0 Ar');
    expect(await page.getByText('Aucune donnée pour cette période.').isVisible()).toBe(true);
    await page.getByRole('button', { name: '+ Nouveau revenu' }).click();
    expect(await form(page, 'Nouveau revenu').getByLabel('Date').inputValue()).toBe(formatDisplayDate(`${next}-01`));
  });
});
