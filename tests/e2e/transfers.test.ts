import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openApp, type AppSession, openFromMenu } from '../support/browser';
import { firstProjectId, givenAccount, useHostStore } from '../support/household';
import { select } from '../../ui/store/gateway';

const tile = (page: Page, number: string) => page.locator('.bank-account').filter({ hasText: `Compte n° ${number}` });
const transfers = (page: Page) => page.locator('section.transfers');

async function fillTransfer(page: Page, amount: string, fee: string) {
  await transfers(page).getByRole('button', { name: 'Virement entre comptes' }).click();
  const dialog = page.getByRole('dialog', { name: 'Virement entre comptes' });
  await dialog.getByLabel('Depuis le compte').selectOption({ label: 'MVola — 034 (100.000 Ar)' });
  await dialog.getByLabel('Vers le compte').selectOption({ label: 'BNI — 001 (0 Ar)' });
  await dialog.getByLabel('Montant (Ar)').fill(amount);
  await dialog.getByLabel('Frais de transfert (Ar)').fill(fee);
  await dialog.getByRole('button', { name: 'Effectuer le virement' }).click();
  return dialog;
}

describe('transfers on the bank page', () => {
  let app: AppSession;
  let projectId: number;
  beforeAll(async () => {
    app = await openApp();
    await app.page.locator('.nav').getByRole('button', { name: 'Tableau de bord' }).waitFor();
    useHostStore(app.host);
    projectId = await firstProjectId();
    await givenAccount({ projectId, bankName: 'BNI', number: '001' });
    await givenAccount({ projectId, bankName: 'MVola', number: '034', opening: 100000 });
    await openFromMenu(app.page, 'Épargne à la banque');
    await transfers(app.page).waitFor();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('refuses more than the source holds and keeps the dialog open', async () => {
    const { page } = app;
    const dialog = await fillTransfer(page, '100001', '0');
    await page
      .getByRole('alertdialog', { name: 'Solde insuffisant. Solde disponible : 100000 Ar.' })
      .getByRole('button', { name: 'OK' })
      .click();
    expect(await dialog.isVisible()).toBe(true);
    await dialog.getByRole('button', { name: 'Fermer' }).click();
  });

  it('moves the amount between both tiles and lists the transfer with its fee', async () => {
    const { page } = app;
    const dialog = await fillTransfer(page, '60000', '1500');
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => tile(page, '034').innerText()).toContain('40.000 Ar');
    expect(await tile(page, '001').innerText()).toContain('60.000 Ar');
    const row = transfers(page).locator('tbody tr');
    expect(await row.innerText()).toMatch(/MVola 034\s+BNI 001\s+60\.000 Ar\s+1\.500 Ar/);
    expect(await select("SELECT amount FROM actual_expenses WHERE label='Frais de transfert'")).toEqual([{ amount: 1500 }]);
  });

  it('deletes the transfer with both movements and the fee after asking', async () => {
    const { page } = app;
    await transfers(page).getByRole('button', { name: 'Supprimer' }).click();
    await page
      .getByRole('dialog', { name: 'Supprimer ce virement ? Ses deux mouvements et ses frais seront supprimés.' })
      .getByRole('button', { name: 'Oui' })
      .click();
    await transfers(page).locator('tbody tr').waitFor({ state: 'detached' });
    await expect.poll(() => tile(page, '034').innerText()).toContain('100.000 Ar');
    expect(await select('SELECT COUNT(*) n FROM bank_transactions')).toEqual([{ n: 0 }]);
    expect(await select('SELECT COUNT(*) n FROM actual_expenses')).toEqual([{ n: 0 }]);
  });
});
