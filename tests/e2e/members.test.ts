import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openApp, type AppSession, openFromMenu } from '../support/browser';
import { firstProjectId, givenMember, useHostStore } from '../support/household';
import { execute } from '../../ui/store/gateway';

const row = (page: Page, name: string) => page.locator('tbody tr').filter({ has: page.getByText(name, { exact: true }) });
const form = (page: Page, title: string) => page.getByRole('dialog', { name: title });
const cells = (page: Page, name: string) => row(page, name).locator('td').allInnerTexts();

async function openMembers(page: Page) {
  await openFromMenu(page, 'Les membres de la famille');
  await page.getByRole('heading', { name: 'Les membres de la famille', level: 3 }).waitFor();
}

describe('the members page', () => {
  let app: AppSession;
  beforeAll(async () => {
    app = await openApp();
    await openMembers(app.page);
  });
  afterAll(async () => {
    await app?.close();
  });

  it('adds a member, trimmed, without telephone', async () => {
    const { page } = app;
    expect(await page.getByText('Aucun membre n’est encore enregistré.').isVisible()).toBe(true);
    await page.getByRole('button', { name: '+ Nouveau membre' }).click();
    const dialog = form(page, 'Nouveau membre');
    expect(await dialog.getByLabel('Lien familial').inputValue()).toBe('Membre');
    await dialog.getByLabel('Nom et prénoms').fill('  Rasoa Vola  ');
    await dialog.getByLabel('Lien familial').selectOption('Conjoint(e)');
    await dialog.getByLabel('Nom et prénoms').press('Enter');
    await dialog.waitFor({ state: 'detached' });
    await row(page, 'Rasoa Vola').waitFor();
    expect(await cells(page, 'Rasoa Vola')).toEqual(['Rasoa Vola', 'Conjoint(e)', '—', 'Modifier Supprimer']);
  });

  it('edits a member', async () => {
    const { page } = app;
    await row(page, 'Rasoa Vola').getByRole('button', { name: 'Modifier' }).click();
    const dialog = form(page, 'Modifier le membre');
    expect(await dialog.getByLabel('Nom et prénoms').inputValue()).toBe('Rasoa Vola');
    await dialog.getByLabel('Téléphone (facultatif)').fill(' 034 11 222 33 ');
    await dialog.getByRole('button', { name: 'Enregistrer' }).click();
    await expect.poll(() => cells(page, 'Rasoa Vola')).toEqual(['Rasoa Vola', 'Conjoint(e)', '034 11 222 33', 'Modifier Supprimer']);
  });

  it('keeps a relation that is none of the five when saved unchanged', async () => {
    const { page, host } = app;
    useHostStore(host);
    await givenMember({ projectId: await firstProjectId(), name: 'Dadabe', role: 'Grand-père' });
    await openFromMenu(page, 'Tableau de bord');
    await openMembers(page);
    await row(page, 'Dadabe').getByRole('button', { name: 'Modifier' }).click();
    const dialog = form(page, 'Modifier le membre');
    expect(await dialog.getByLabel('Lien familial').inputValue()).toBe('Grand-père');
    await dialog.getByLabel('Nom et prénoms').fill('Dadabe Koto');
    await dialog.getByRole('button', { name: 'Enregistrer' }).click();
    await row(page, 'Dadabe Koto').waitFor();
    expect(await cells(page, 'Dadabe Koto')).toEqual(['Dadabe Koto', 'Grand-père', '—', 'Modifier Supprimer']);
    expect(await page.locator('tbody tr td:first-child').allInnerTexts()).toEqual(['Dadabe Koto', 'Rasoa Vola']);
  });

  it('keeps the dialog open with what was typed, and says so in French, when the store refuses the save', async () => {
    const { page, host } = app;
    useHostStore(host);
    await execute("CREATE TRIGGER refuse_members BEFORE INSERT ON family_members BEGIN SELECT RAISE(ABORT,'refused'); END");
    try {
      await page.getByRole('button', { name: '+ Nouveau membre' }).click();
      const dialog = form(page, 'Nouveau membre');
      await dialog.getByLabel('Nom et prénoms').fill('Fara');
      await dialog.getByRole('button', { name: 'Enregistrer' }).click();
      const refusal = page.getByRole('alertdialog');
      expect(await refusal.locator('.dialog-text').innerText()).toBe(
        'La base de données a refusé l’opération. Réessayez, et gardez ce message si le problème persiste.\nDétails : (code: 1811) refused',
      );
      await refusal.getByRole('button', { name: 'OK' }).click();
      expect(await dialog.isVisible()).toBe(true);
      expect(await dialog.getByLabel('Nom et prénoms').inputValue()).toBe('Fara');
      await dialog.getByRole('button', { name: 'Fermer' }).click();
      expect(await row(page, 'Fara').count()).toBe(0);
    } finally {
      await execute('DROP TRIGGER refuse_members');
    }
  });

  it('deletes a member once the user agrees', async () => {
    const { page } = app;
    const question = 'Supprimer ce membre ? Les dépenses déjà enregistrées seront conservées sans membre associé.';
    await row(page, 'Dadabe Koto').getByRole('button', { name: 'Supprimer' }).click();
    await page.getByRole('dialog', { name: question }).getByRole('button', { name: 'Non' }).click();
    expect(await row(page, 'Dadabe Koto').count()).toBe(1);
    await row(page, 'Dadabe Koto').getByRole('button', { name: 'Supprimer' }).click();
    await page.getByRole('dialog', { name: question }).getByRole('button', { name: 'Oui' }).click();
    await row(page, 'Dadabe Koto').waitFor({ state: 'detached' });
    expect(await page.locator('tbody tr').count()).toBe(1);
  });
});
