import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { execute, httpTransport, openStore, select, setTransport } from '../../ui/store/gateway';
import { PREPARING_SHOWN_AFTER_MS } from '../../ui/shell/startup';
import { openApp, type AppSession, openFromMenu } from '../support/browser';
import { givenStore } from '../support/webHost';
import { chooseMonth, shownMonth } from '../support/pickers';
import { todayInMadagascar } from '../../ui/lib/helpers';

const DATA_FOLDER = 'mg.kolvanto.Kolvanto';

const folders: string[] = [];
const sessions: AppSession[] = [];

function freshFolder(): string {
  const folder = mkdtempSync(join(tmpdir(), 'kolvanto-e2e-'));
  folders.push(folder);
  return folder;
}

async function open(options: Parameters<typeof openApp>[0] = {}): Promise<AppSession> {
  const session = await openApp(options);
  sessions.push(session);
  return session;
}

afterEach(async () => {
  for (const session of sessions.splice(0)) await session.close();
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

/** Writes projects into a data folder before the application is opened on it. */
async function givenProjects(configHome: string, projects: { name: string; archived?: number }[]) {
  const store = await givenStore({ configHome });
  for (const { name, archived = 0 } of projects) {
    await execute('INSERT INTO projects(name,description,archived) VALUES(?,?,?)', [name, '', archived]);
  }
  await store.dispose(true);
}

async function projectsIn(configHome: string) {
  const store = await givenStore({ configHome });
  const rows = await select('SELECT name, description FROM projects ORDER BY id');
  await store.dispose(true);
  return rows;
}

const title = (page: Page, text: string) => page.getByRole('heading', { level: 2, name: text, exact: true });
const selectorNames = (page: Page) => page.locator('select.project-select option').allTextContents();

async function sidebarLeft(page: Page): Promise<number> {
  const box = await page.locator('aside.sidebar').boundingBox();
  return box ? box.x + box.width : -1;
}

async function waitFor(check: () => Promise<boolean>, what: string) {
  for (let attempt = 0; attempt < 50; attempt++) {
    if (await check()) return;
    await new Promise((done) => setTimeout(done, 100));
  }
  throw new Error(`never happened: ${what}`);
}

describe('start-up', () => {
  it('on an empty database creates one "Budget principal" and shows the dashboard; a second start creates nothing', async () => {
    const configHome = freshFolder();
    const first = await open({ configHome });
    await title(first.page, 'Tableau de bord').waitFor();
    expect(await selectorNames(first.page)).toEqual(['Budget principal']);
    await first.close();
    sessions.splice(sessions.indexOf(first), 1);

    const second = await open({ configHome });
    await title(second.page, 'Tableau de bord').waitFor();
    await second.close();
    sessions.splice(sessions.indexOf(second), 1);

    expect(await projectsIn(configHome)).toEqual([{ name: 'Budget principal', description: 'Budget familial général' }]);
  });

  it('shows the project start-up chooses when the one it chose last time has been archived since', async () => {
    const configHome = freshFolder();
    await givenProjects(configHome, [{ name: 'Ancien' }, { name: 'Maison' }]);
    const { page, host } = await open({ configHome });
    setTransport(httpTransport(host.origin, host.key));
    const today = todayInMadagascar();
    for (const [projectId, amount] of [
      [1, 500000],
      [2, 120000],
    ]) {
      await execute('INSERT INTO income_sources(project_id,date,label,amount) VALUES(?,?,?,?)', [projectId, today, 'Salaire', amount]);
    }
    const income = page.locator('.card').first();
    await page.reload();
    await expect.poll(() => income.innerText()).toContain('500.000 Ar');

    await execute('UPDATE projects SET archived=1 WHERE id=1');
    await page.reload();
    await expect.poll(() => income.innerText()).toContain('120.000 Ar');
    expect(await selectorNames(page)).toEqual(['Maison']);
    await page.reload();
    await expect.poll(() => income.innerText()).toContain('120.000 Ar');
  });

  it('tells that it is preparing the base only once start-up has been slow, then shows the dashboard', async () => {
    let release = () => {};
    const held = new Promise<void>((done) => (release = done));
    let firstCallAt = 0;
    const { page } = await open({
      configHome: freshFolder(),
      // The store's load is held back, as a long migration would.
      beforeGoto: (page) =>
        page.route('**/__bridge', async (route) => {
          if (route.request().postData()?.includes('"db_load"')) {
            firstCallAt ||= Date.now();
            await held;
          }
          await route.continue();
        }),
    });
    const preparing = page.getByRole('heading', { name: 'Initialisation…' });
    await preparing.waitFor();
    // Not at once: a usual start-up is over before it would show.
    expect(Date.now() - firstCallAt).toBeGreaterThanOrEqual(PREPARING_SHOWN_AFTER_MS - 50);
    await page.getByText('Préparation de la base SQLite hors ligne.').waitFor();
    release();
    await title(page, 'Tableau de bord').waitFor();
    expect(await preparing.count()).toBe(0);
  });

  it('shows the host’s text when the database cannot be opened', async () => {
    const configHome = freshFolder();
    mkdirSync(join(configHome, DATA_FOLDER), { recursive: true });
    writeFileSync(join(configHome, DATA_FOLDER, 'budget_familial.db'), 'ceci n’est pas une base SQLite, seulement du texte '.repeat(200));
    const { page, host } = await open({ configHome });

    await page.getByRole('heading', { name: 'Impossible de démarrer' }).waitFor();
    setTransport(httpTransport(host.origin, host.key));
    const hostText = await openStore().then(
      () => 'opened',
      (reason: unknown) => reason,
    );
    expect(typeof hostText).toBe('string');
    expect(hostText).not.toBe('');
    expect(await page.locator('.startup-box .bad').textContent()).toBe(hostText);
    await page.getByText('Redémarrez l’application et conservez ce message si le problème persiste.').waitFor();
  });
});

describe('navigation', () => {
  it('switches pages and titles from the sidebar', async () => {
    const { page } = await open();
    await title(page, 'Tableau de bord').waitFor();
    for (const name of [
      'Les membres de la famille',
      'Sources de revenus',
      'Budgets mensuels',
      'Dépenses réelles',
      'Épargne à la banque',
      'Tendances',
      'Rapports & PDF',
      'Configuration',
      'Tableau de bord',
    ]) {
      await page.locator('nav.nav').getByRole('button', { name, exact: true }).click();
      await title(page, name).waitFor();
      expect(await page.locator('nav.nav button.active').textContent()).toBe(name);
    }
  });

  it('lists the active projects in French order and leaves archived ones out', async () => {
    const configHome = freshFolder();
    await givenProjects(configHome, [{ name: 'avenir' }, { name: 'Zèbre' }, { name: 'Ancien', archived: 1 }, { name: 'Budget' }]);
    const { page } = await open({ configHome });
    await title(page, 'Tableau de bord').waitFor();
    expect(await selectorNames(page)).toEqual(['avenir', 'Budget', 'Zèbre']);
    const selector = page.getByRole('combobox', { name: 'Projet' });
    expect(await selector.evaluate((element: HTMLSelectElement) => element.selectedOptions[0]?.textContent)).toBe('avenir');

    await page.locator('nav.nav').getByRole('button', { name: 'Sources de revenus' }).click();
    await selector.selectOption({ label: 'Zèbre' });
    await title(page, 'Sources de revenus').waitFor();
    expect(await selector.evaluate((element: HTMLSelectElement) => element.selectedOptions[0]?.textContent)).toBe('Zèbre');
  });

  it('keeps the sidebar hidden on a 760 px window until "☰" is pressed', async () => {
    const { page } = await open({ width: 760, height: 800 });
    await title(page, 'Tableau de bord').waitFor();
    expect(await sidebarLeft(page)).toBeLessThanOrEqual(0);

    await page.getByText('☰').click();
    await waitFor(async () => (await page.locator('aside.sidebar').boundingBox())?.x === 0, 'the sidebar slides in');
    await page.locator('nav.nav').getByRole('button', { name: 'Budgets mensuels' }).click();
    await title(page, 'Budgets mensuels').waitFor();
    await waitFor(async () => (await sidebarLeft(page)) <= 0, 'choosing a page hides the sidebar');

    await page.getByText('☰').click();
    await waitFor(async () => (await page.locator('aside.sidebar').boundingBox())?.x === 0, 'the sidebar slides in again');
    await page.locator('.menu-shade').click({ position: { x: 700, y: 400 } });
    await waitFor(async () => (await sidebarLeft(page)) <= 0, 'the shade hides the sidebar');
    expect(await page.locator('.menu-shade').count()).toBe(0);
  });

  it('shows the sidebar and no menu button on a wide window', async () => {
    const { page } = await open({ width: 1280 });
    await title(page, 'Tableau de bord').waitFor();
    expect((await page.locator('aside.sidebar').boundingBox())?.x).toBe(0);
    expect(await page.getByText('☰').isVisible()).toBe(false);
  });

  it.each([
    [1280, 196],
    [1600, 250],
  ])('at %i px gives the sidebar %i px, the rest to the main column, and keeps it in view', async (width, sidebar) => {
    const { page } = await open({ width, height: 400 });
    await title(page, 'Tableau de bord').waitFor();
    await openFromMenu(page, 'Dépenses réelles');
    await title(page, 'Dépenses réelles').waitFor();
    const main = await page.locator('.main').boundingBox();
    expect(await page.locator('aside.sidebar').boundingBox()).toMatchObject({ x: 0, y: 0, width: sidebar, height: 400 });
    expect(main).toMatchObject({ x: sidebar, width: width - sidebar });
    expect(main!.height).toBeGreaterThan(400);

    await page.evaluate(() => window.scrollTo(0, 300));
    await waitFor(async () => (await page.evaluate(() => window.scrollY)) > 0, 'the page scrolls');
    expect((await page.locator('aside.sidebar').boundingBox())?.y).toBe(0);
  });
});

describe('dialogs', () => {
  const nav = (page: Page, name: string) => openFromMenu(page, name);

  it('closes a form on a press on the backdrop, never on a drag that starts inside it', async () => {
    const { page } = await open();
    await title(page, 'Tableau de bord').waitFor();
    await nav(page, 'Les membres de la famille');
    await page.getByRole('button', { name: '+ Nouveau membre' }).click();
    const dialog = page.getByRole('dialog', { name: 'Nouveau membre' });
    await dialog.waitFor();

    const field = await page.getByLabel('Nom et prénoms').boundingBox();
    await page.mouse.move(field!.x + 10, field!.y + field!.height / 2);
    await page.mouse.down();
    await page.mouse.move(5, 5, { steps: 5 });
    await page.mouse.up();
    expect(await dialog.isVisible()).toBe(true);

    await page.mouse.click(5, 5);
    await dialog.waitFor({ state: 'detached' });
  });

  it('forgets a page’s chosen month when the page is left, keeps it when the project changes', async () => {
    const configHome = freshFolder();
    await givenProjects(configHome, [{ name: 'Budget' }, { name: 'Zèbre' }]);
    const { page } = await open({ configHome });
    await title(page, 'Tableau de bord').waitFor();
    await nav(page, 'Sources de revenus');
    const defaultMonth = await shownMonth(page, 'Mois');
    expect(defaultMonth).toMatch(/^\d{4}-\d{2}$/);
    await chooseMonth(page, 'Mois', '2024-01');

    await page.getByRole('combobox', { name: 'Projet' }).selectOption({ label: 'Zèbre' });
    await page.waitForTimeout(300);
    expect(await shownMonth(page, 'Mois')).toBe('2024-01');

    await nav(page, 'Budgets mensuels');
    await nav(page, 'Sources de revenus');
    await title(page, 'Sources de revenus').waitFor();
    expect(await shownMonth(page, 'Mois')).toBe(defaultMonth);
  });

  it('answers the one-line input box with Enter and cancels it with Escape', async () => {
    const { page } = await open();
    await title(page, 'Tableau de bord').waitFor();
    await nav(page, 'Configuration');

    await page.getByRole('button', { name: '+ Nouveau projet' }).click();
    const box = page.getByRole('dialog', { name: 'Nom du nouveau projet familial' });
    await box.waitFor();
    await expect.poll(() => box.getByRole('textbox').evaluate((input) => input === document.activeElement)).toBe(true);
    await page.keyboard.type('Sortie');
    await page.keyboard.press('Escape');
    await box.waitFor({ state: 'detached' });

    await page.getByRole('button', { name: '+ Nouveau projet' }).click();
    await box.waitFor();
    expect(await box.getByRole('textbox').inputValue()).toBe('');
    await expect.poll(() => box.getByRole('textbox').evaluate((input) => input === document.activeElement)).toBe(true);
    await page.keyboard.type('Vacances');
    await page.keyboard.press('Enter');
    await box.waitFor({ state: 'detached' });
    await waitFor(async () => (await selectorNames(page)).includes('Vacances'), 'the new project is offered');
    expect(await selectorNames(page)).not.toContain('Sortie');
    await expect
      .poll(() => page.getByRole('button', { name: '+ Nouveau projet' }).evaluate((button) => button === document.activeElement))
      .toBe(true);
  });
});
