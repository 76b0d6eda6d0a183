import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { todayInMadagascar } from '../../ui/lib/helpers';
import { openApp, type AppSession, openFromMenu } from '../support/browser';

const folder = mkdtempSync(join(tmpdir(), 'kolvanto-e2e-settings-'));

async function openConfiguration(page: Page) {
  await openFromMenu(page, 'Configuration');
  await page.getByRole('heading', { name: 'Projets familiaux' }).waitFor();
}

const projectRows = (page: Page) =>
  page
    .locator('.panel')
    .filter({ has: page.getByRole('heading', { name: 'Projets familiaux' }) })
    .locator('tbody tr');
const row = (page: Page, name: string) => projectRows(page).filter({ has: page.getByText(name, { exact: true }) });
const copiesPanel = (page: Page) => page.locator('.panel').filter({ has: page.getByRole('heading', { name: 'Copies de sécurité' }) });
const dialog = (page: Page) => page.getByRole('dialog').or(page.getByRole('alertdialog'));
const selectorNames = (page: Page) => page.locator('.project-select option').allInnerTexts();
const currentProject = (page: Page) =>
  page.locator('.project-select').evaluate((select) => {
    const chosen = (select as HTMLSelectElement).selectedOptions[0];
    return chosen ? chosen.textContent : '';
  });

async function createProjectNamed(page: Page, name: string) {
  await page.getByRole('button', { name: '+ Nouveau projet' }).click();
  await dialog(page).getByText('Nom du nouveau projet familial').waitFor();
  await dialog(page).getByRole('textbox').fill(name);
  await dialog(page).getByRole('button', { name: 'OK' }).click();
  await row(page, name.trim()).waitFor();
}

describe('the configuration page', () => {
  let app: AppSession;
  beforeAll(async () => {
    app = await openApp();
    await openConfiguration(app.page);
  });
  afterAll(async () => {
    await app?.close();
  });

  it('names the application, this browser edition, the currency and the storage', async () => {
    const text = await app.page.locator('.panel').filter({ hasText: 'Informations' }).innerText();
    expect(text).toContain('Application : Kolvanto 1.4.0');
    expect(text).toContain('Plateforme : Linux / navigateur (édition web)');
    expect(text).toContain('Devise : Ariary malgache (Ar), montants entiers');
    expect(text).toContain('Stockage : véritable base SQLite locale.');
  });

  it('refuses to delete the only project, without asking', async () => {
    const { page } = app;
    await row(page, 'Budget principal').getByRole('button', { name: 'Supprimer' }).click();
    await expect.poll(() => dialog(page).innerText()).toContain('Au moins un projet doit être conservé.');
    expect(await dialog(page).getByRole('button', { name: 'Oui' }).count()).toBe(0);
    await dialog(page).getByRole('button', { name: 'OK' }).click();
    expect(await row(page, 'Budget principal').count()).toBe(1);
  });

  it('creates a project with the typed name trimmed, and makes it current', async () => {
    const { page } = app;
    await createProjectNamed(page, '  Famille Soa  ');
    expect(await row(page, 'Famille Soa').innerText()).toContain('Actif');
    await expect.poll(() => currentProject(page)).toBe('Famille Soa');
  });

  it('creates nothing when the name is only spaces (saying so) or the box is cancelled', async () => {
    const { page } = app;
    const rowsBefore = await projectRows(page).count();
    await page.getByRole('button', { name: '+ Nouveau projet' }).click();
    await dialog(page).getByRole('textbox').fill('   ');
    await dialog(page).getByRole('button', { name: 'OK' }).click();
    await page.getByRole('alertdialog', { name: 'Saisissez le nom du projet.' }).getByRole('button', { name: 'OK' }).click();
    await page.getByRole('button', { name: '+ Nouveau projet' }).click();
    await dialog(page).getByRole('textbox').fill('Jamais');
    await dialog(page).getByRole('button', { name: 'Annuler' }).click();
    expect(await projectRows(page).count()).toBe(rowsBefore);
  });

  it('archiving the current project moves to the first other active one and hides it from the selector', async () => {
    const { page } = app;
    await row(page, 'Famille Soa').getByRole('button', { name: 'Archiver' }).click();
    await expect.poll(() => row(page, 'Famille Soa').innerText()).toContain('Archivé');
    expect(await row(page, 'Famille Soa').getByRole('button', { name: 'Réactiver' }).isVisible()).toBe(true);
    await expect.poll(() => selectorNames(page)).toEqual(['Budget principal']);
    expect(await currentProject(page)).toBe('Budget principal');
  });

  it('reactivating brings the project back to the selector', async () => {
    const { page } = app;
    await row(page, 'Famille Soa').getByRole('button', { name: 'Réactiver' }).click();
    await expect.poll(() => selectorNames(page)).toEqual(['Budget principal', 'Famille Soa']);
    expect(await row(page, 'Famille Soa').innerText()).toContain('Actif');
  });

  it('deleting asks first; refusing keeps the project, accepting removes it', async () => {
    const { page } = app;
    await createProjectNamed(page, 'Zébu');
    await row(page, 'Zébu').getByRole('button', { name: 'Supprimer' }).click();
    await dialog(page).getByText('Supprimer définitivement ce projet et toutes ses données ?').waitFor();
    await dialog(page).getByRole('button', { name: 'Non' }).click();
    expect(await row(page, 'Zébu').count()).toBe(1);

    await row(page, 'Zébu').getByRole('button', { name: 'Supprimer' }).click();
    await dialog(page).getByRole('button', { name: 'Oui' }).click();
    await expect.poll(() => row(page, 'Zébu').count()).toBe(0);
    await expect.poll(() => currentProject(page)).toBe('Budget principal');
  });
});

describe('backup and restore in the browser', () => {
  let app: AppSession;
  let backupPath: string;
  beforeAll(async () => {
    app = await openApp();
    await openConfiguration(app.page);
    await createProjectNamed(app.page, 'L’épargne de Noro');
  });
  afterAll(async () => {
    await app?.close();
  });

  it('saves the whole database as a download named after today', async () => {
    const { page } = app;
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Créer une sauvegarde' }).click(),
    ]);
    expect(download.suggestedFilename()).toBe(`sauvegarde-budget-${todayInMadagascar()}.json`);
    backupPath = join(folder, download.suggestedFilename());
    await download.saveAs(backupPath);
    const bytes = readFileSync(backupPath);
    expect(bytes[0]).toBe(0x7b);
    const text = bytes.toString('utf8');
    expect(text.endsWith('}')).toBe(true);
    expect(text).toContain('"name": "L’épargne de Noro"');
    const document = JSON.parse(text);
    expect(document.application).toBe('Kolvanto');
    expect(document.data.projects.map((p: { name: string }) => p.name)).toEqual(['Budget principal', 'L’épargne de Noro']);
  });

  it('refuses a file of another application and changes nothing', async () => {
    const { page } = app;
    const foreign = join(folder, 'autre.json');
    writeFileSync(foreign, JSON.stringify({ application: 'Autre', data: { projects: [] } }));
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Restaurer une sauvegarde' }).click();
    await (await chooser).setFiles(foreign);
    await dialog(page).getByText('La restauration remplacera toutes les données actuelles. Continuer ?').waitFor();
    await dialog(page).getByRole('button', { name: 'Oui' }).click();
    await expect.poll(() => dialog(page).innerText()).toContain('Restauration impossible : Fichier non reconnu');
    await dialog(page).getByRole('button', { name: 'OK' }).click();
    expect(await row(page, 'L’épargne de Noro').count()).toBe(1);
  });

  it('declining the confirmation leaves everything as it was; the host, which read the file meanwhile, lets it go', async () => {
    const { page } = app;
    await createProjectNamed(page, 'Reste là');
    const problems: string[] = [];
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push(message.text());
    });
    // The calls that concern the file. The one that carries the file is sent as a Blob, whose
    // bytes the browser does not show.
    const commands: string[] = [];
    page.on('request', (request) => {
      if (!request.url().endsWith('/__bridge')) return;
      const head = request.postDataBuffer()?.subarray(0, 40).toString('utf8') ?? '';
      const command = head === '' ? '(a file)' : /^\{"cmd":"(db_stage_\w+)"/.exec(head)?.[1];
      if (command) commands.push(command);
    });
    let workers = 0;
    page.on('worker', () => (workers += 1));
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Restaurer une sauvegarde' }).click();
    await (await chooser).setFiles(backupPath);
    await expect.poll(() => commands).toEqual(['(a file)']);
    await dialog(page).getByRole('button', { name: 'Non' }).click();
    await expect.poll(() => commands).toEqual(['(a file)', 'db_stage_discard']);
    expect(await row(page, 'Reste là').count()).toBe(1);
    expect(workers).toBe(0);
    expect(problems).toEqual([]);
  });

  it('restores the saved file and starts the interface afresh on the dashboard', async () => {
    const { page } = app;
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Restaurer une sauvegarde' }).click();
    await (await chooser).setFiles(backupPath);
    const reloaded = page.waitForEvent('load');
    await dialog(page).getByRole('button', { name: 'Oui' }).click();
    await reloaded;
    await page.getByText('Total de l’argent de la famille').waitFor();
    // The notice outlives the reload that a restore ends with.
    await expect
      .poll(() => page.getByRole('status').innerText())
      .toBe('Restauration terminée : les données de la sauvegarde sont chargées.');
    await openConfiguration(page);
    await row(page, 'L’épargne de Noro').waitFor();
    expect(await row(page, 'Reste là').count()).toBe(0);
    expect(await projectRows(page).count()).toBe(2);
  });
});

describe('safety copies in the browser', () => {
  let app: AppSession;
  beforeAll(async () => {
    app = await openApp();
    await openConfiguration(app.page);
  });
  afterAll(async () => {
    await app?.close();
  });

  const today = () => todayInMadagascar().split('-').reverse().join('/');

  it('lists the copy made at the day’s first start, with its date and size', async () => {
    const { page } = app;
    const rows = copiesPanel(page).locator('tbody tr');
    await expect.poll(() => rows.count()).toBe(1);
    const text = await rows.first().innerText();
    expect(text).toMatch(new RegExp(`^${today()} \\d{2}:\\d{2}\\s+\\d+ Ko\\s+Restaurer$`));
  });

  it('asks first, restores the copy, keeps what it replaced and starts afresh', async () => {
    const { page } = app;
    await createProjectNamed(page, 'Après la copie');
    const restoreButton = copiesPanel(page).getByRole('button', { name: 'Restaurer' });

    await restoreButton.click();
    await dialog(page)
      .getByText(/^Restaurer la copie de sécurité du .* \? Toutes les données actuelles seront remplacées/)
      .waitFor();
    await dialog(page).getByRole('button', { name: 'Non' }).click();
    expect(await row(page, 'Après la copie').count()).toBe(1);

    await restoreButton.click();
    const reloaded = page.waitForEvent('load');
    await dialog(page).getByRole('button', { name: 'Oui' }).click();
    await reloaded;
    await page.getByText('Total de l’argent de la famille').waitFor();
    await openConfiguration(page);
    await row(page, 'Budget principal').waitFor();
    expect(await row(page, 'Après la copie').count()).toBe(0);
    // The content just replaced is the newest copy: restoring it brings the project back.
    await expect.poll(() => copiesPanel(page).locator('tbody tr').count()).toBe(2);
    const reloadedAgain = page.waitForEvent('load');
    await copiesPanel(page).getByRole('button', { name: 'Restaurer' }).first().click();
    await dialog(page).getByRole('button', { name: 'Oui' }).click();
    await reloadedAgain;
    await openConfiguration(page);
    await row(page, 'Après la copie').waitFor();
  });
});
