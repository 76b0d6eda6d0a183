import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openApp, type AppSession, openFromMenu } from '../support/browser';
import { firstProjectId, givenAccount, useHostStore } from '../support/household';
import { select } from '../../ui/store/gateway';
import { ACCOUNT_NOT_CHOSEN } from '../../ui/goals/goalChecks';
import { messageFor } from '../support/fields';

const nav = (page: Page, name: string) => openFromMenu(page, name);
const goal = (page: Page, name: string) => page.getByRole('region', { name });

async function addGoal(page: Page, fields: { name: string; kind?: string; target: string }) {
  await page.getByRole('button', { name: '+ Nouvel objectif' }).click();
  const dialog = page.getByRole('dialog', { name: 'Nouvel objectif' });
  await dialog.getByLabel('Nom').fill(fields.name);
  if (fields.kind) await dialog.getByLabel('Genre').selectOption({ label: fields.kind });
  await dialog.getByLabel('Montant visé (Ar)').fill(fields.target);
  await dialog.getByRole('button', { name: 'Enregistrer' }).click();
  await dialog.waitFor({ state: 'detached' });
}

describe('the savings goals page', () => {
  let app: AppSession;
  beforeAll(async () => {
    app = await openApp();
    await app.page.locator('.nav').getByRole('button', { name: 'Tableau de bord' }).waitFor();
    useHostStore(app.host);
    await givenAccount({ projectId: await firstProjectId(), bankName: 'BNI', number: '001' });
    await nav(app.page, 'Objectifs d’épargne');
    await app.page.getByRole('heading', { name: 'Épargner pour un projet' }).waitFor();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('saves towards a goal into an account, asking for the account first', async () => {
    const { page } = app;
    await addGoal(page, { name: 'Moto', target: '1.000.000' });
    await goal(page, 'Moto').getByRole('button', { name: 'Épargner' }).click();
    const dialog = page.getByRole('dialog', { name: 'Versement — Moto' });
    await dialog.getByLabel('Montant (Ar)').fill('250 000');
    await dialog.getByLabel('Compte d’épargne').selectOption('');
    await dialog.getByRole('button', { name: 'Enregistrer' }).click();
    expect(await messageFor(dialog.getByLabel('Compte d’épargne'))).toBe(ACCOUNT_NOT_CHOSEN);
    await dialog.getByLabel('Compte d’épargne').selectOption({ label: 'BNI — 001' });
    await dialog.getByRole('button', { name: 'Enregistrer' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => goal(page, 'Moto').innerText()).toMatch(/25 %[\s\S]*Épargné\s+250\.000 Ar\s+Reste\s+750\.000 Ar/);
    expect(await select("SELECT COUNT(*) n FROM bank_transactions WHERE type='deposit' AND amount=250000")).toEqual([{ n: 1 }]);
  });

  it('takes a tontine’s contribution and its payout', async () => {
    const { page } = app;
    await addGoal(page, { name: 'Tontine', kind: 'Tontine', target: '300000' });
    await goal(page, 'Tontine').getByRole('button', { name: 'Cotiser' }).click();
    const contribution = page.getByRole('dialog', { name: 'Versement — Tontine' });
    expect(await contribution.getByLabel('Compte d’épargne').count()).toBe(0);
    await contribution.getByLabel('Montant (Ar)').fill('30000');
    await contribution.getByRole('button', { name: 'Enregistrer' }).click();
    await contribution.waitFor({ state: 'detached' });
    await goal(page, 'Tontine').getByRole('button', { name: 'Recevoir la remise' }).click();
    const payout = page.getByRole('dialog', { name: 'Remise — Tontine' });
    await payout.getByLabel('Montant (Ar)').fill('300.000');
    await payout.getByRole('button', { name: 'Enregistrer' }).click();
    // Should the dialog stay, the failure says what it shows.
    await payout.waitFor({ state: 'detached', timeout: 10_000 }).catch(async (error) => {
      throw new Error(`${String(error)}\nThe dialog still shows: ${await payout.innerText().catch(() => '?')}`);
    });
    await expect.poll(() => goal(page, 'Tontine').innerText()).toMatch(/Épargné\s+30\.000 Ar[\s\S]*Remise reçue\s+300\.000 Ar/);
    expect(await select('SELECT label,amount FROM income_sources WHERE goal_id IS NOT NULL')).toEqual([
      { label: 'Remise : Tontine', amount: 300000 },
    ]);
  });
});
