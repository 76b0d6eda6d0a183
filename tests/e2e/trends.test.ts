import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execute, httpTransport, setTransport } from '../../ui/store/gateway';
import { currentMonth } from '../../ui/lib/helpers';
import { openApp, type AppSession } from '../support/browser';

const CATEGORY_COUNT = 30;

describe('the trends page', () => {
  let app: AppSession;
  const year = Number(currentMonth().slice(0, 4));

  beforeAll(async () => {
    app = await openApp();
    const { page, host } = app;
    await page.getByText('Total de l’argent de la famille').waitFor();
    setTransport(httpTransport(host.origin, host.key));
    const member = (await execute('INSERT INTO family_members(project_id,name) VALUES(1,?)', ['Rasoa'])).lastInsertId;
    const food = (
      await execute('INSERT INTO budget_items(project_id,month,category,planned_amount) VALUES(1,?,?,?)', [
        `${year}-03`,
        'Alimentation',
        100000,
      ])
    ).lastInsertId;
    await execute('INSERT INTO income_sources(project_id,date,label,amount) VALUES(1,?,?,?)', [`${year}-01-05`, 'Salaire', 500000]);
    await execute('INSERT INTO actual_expenses(project_id,date,label,amount,budget_id,member_id) VALUES(1,?,?,?,?,?)', [
      `${year}-03-10`,
      'Riz de mars',
      120000,
      food,
      member,
    ]);
    await execute('INSERT INTO actual_expenses(project_id,date,label,amount) VALUES(1,?,?,?)', [`${year}-03-12`, 'Taxi-be', 3000]);
    await execute('INSERT INTO actual_expenses(project_id,date,label,amount) VALUES(1,?,?,?)', [`${year - 1}-12-31`, 'Cadeaux', 800000]);
    // Two years before: more categories than are drawn at once, and spending tied to none (as
    // much as came in, so that the later years' balance stays as it is).
    await execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<?) INSERT INTO budget_items(project_id,month,category,planned_amount) SELECT 1, ?, 'Poste ' || printf('%02d', i), 1000 * i FROM n",
      [CATEGORY_COUNT, `${year - 2}-06`],
    );
    await execute('INSERT INTO actual_expenses(project_id,date,label,amount) VALUES(1,?,?,?)', [`${year - 2}-06-02`, 'Sel', 500]);
    await execute('INSERT INTO income_sources(project_id,date,label,amount) VALUES(1,?,?,?)', [`${year - 2}-06-02`, 'Vente', 500]);
    await page.reload();
    await page.getByRole('button', { name: 'Tendances' }).click();
    await page.getByRole('heading', { name: 'Tendances de l’année' }).waitFor();
  });
  afterAll(async () => {
    await app?.close();
  });

  const yearShown = () => app.page.locator('strong.year').innerText();
  const drawnCategories = () => app.page.locator('.trend-table').first().locator('tbody th[scope="rowgroup"]').allInnerTexts();
  const row = (table: number, name: string) => app.page.locator('.trend-table').nth(table).locator('tbody tr').filter({ hasText: name });

  it('draws the twelve months and the year’s budgets, overspends marked, and each member', async () => {
    const { page } = app;
    expect(await yearShown()).toBe(String(year));
    await expect.poll(() => page.locator('.trend-bar').count()).toBe(36);
    expect(await page.locator('.trend-month').count()).toBe(12);
    expect(await page.locator('.trend-point').count()).toBe(12);
    // The balance starts the year below zero (the December gifts) and rises with January's salary.
    expect(await page.locator('.trend-point title').first().textContent()).toBe(`Solde fin janvier ${year} : -300.000 Ar`);
    expect(await page.locator('.trend-bar.expense title').nth(2).textContent()).toBe('Dépenses : 123.000 Ar');

    const spent = row(0, 'Dépensé').first();
    expect(await row(0, 'Alimentation').locator('td.num').nth(2).innerText()).toBe('100.000 Ar');
    expect(await spent.locator('td.num').nth(2).innerText()).toBe('120.000 Ar');
    expect(await spent.locator('td.num').nth(2).getAttribute('class')).toContain('over');
    expect(await row(0, 'Écart').first().locator('td.num').last().innerText()).toBe('-20.000 Ar');
    expect(await row(0, 'Sans budget').locator('td.num').nth(2).innerText()).toBe('3.000 Ar');

    // The members' panel is laid out once near the view, as a user scrolls to it.
    await row(1, 'Rasoa').scrollIntoViewIfNeeded();
    await expect.poll(() => row(1, 'Rasoa').locator('td.num').last().innerText()).toBe('120.000 Ar');
    expect(await row(1, 'Famille entière').locator('td.num').nth(2).innerText()).toBe('3.000 Ar');
  });

  it('‹ shows the year before, › comes back', async () => {
    const { page } = app;
    await page.getByRole('button', { name: 'Année précédente' }).click();
    await expect.poll(yearShown).toBe(String(year - 1));
    await row(1, 'Famille entière').scrollIntoViewIfNeeded();
    await expect.poll(() => row(1, 'Famille entière').locator('td.num').nth(11).innerText()).toBe('800.000 Ar');
    expect(await page.locator('.trend-table').first().locator('tbody tr').filter({ hasText: 'Alimentation' }).count()).toBe(0);
    await page.getByRole('button', { name: 'Année suivante' }).click();
    await expect.poll(yearShown).toBe(String(year));
    await expect.poll(() => row(1, 'Rasoa').count()).toBe(1);
  });

  it.each<[string, (page: Page) => Promise<unknown>]>([
    ['scrolled to the end', (page) => page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight))],
    ['the browser’s find (Ctrl+F)', (page) => page.keyboard.press('Control+f')],
    ['printing', (page) => page.emulateMedia({ media: 'print' })],
  ])('draws a year of many categories near the view, and the last ones %s', async (_case, start) => {
    const { page } = app;
    await page.evaluate(() => window.scrollTo(0, 0));
    const all = Array.from({ length: CATEGORY_COUNT }, (_, i) => `Poste ${String(i + 1).padStart(2, '0')}`);
    await page.getByRole('button', { name: 'Année précédente' }).click();
    await page.getByRole('button', { name: 'Année précédente' }).click();
    await expect.poll(yearShown).toBe(String(year - 2));
    await expect.poll(async () => (await drawnCategories())[0]).toBe('Poste 01');
    const first = await drawnCategories();
    expect(first.length).toBeLessThan(CATEGORY_COUNT / 2);
    expect(first).toEqual(all.slice(0, first.length));
    // The columns are as wide as the whole table's from the start: drawing more moves none (but
    // for a pixel or two, as the widest amount is guessed from its digits).
    const widths = () =>
      page
        .locator('.trend-table')
        .first()
        .locator('thead th')
        .evaluateAll((cells) => cells.map((cell) => Math.round(cell.getBoundingClientRect().width)));
    const widthsFirst = await widths();
    await start(page);
    await expect.poll(async () => (await drawnCategories()).at(-1), { timeout: 10_000 }).toBe(all.at(-1));
    const drawn = await drawnCategories();
    expect(drawn).toEqual(all.slice(CATEGORY_COUNT - drawn.length));
    expect(await row(0, 'Poste 30').locator('td.num').nth(5).innerText()).toBe('30.000 Ar');
    expect(await row(0, 'Sans budget').locator('td.num').nth(5).innerText()).toBe('500 Ar');
    await page.emulateMedia({ media: 'screen' });
    (await widths()).forEach((width, index) => expect(Math.abs(width - widthsFirst[index]), `column ${index}`).toBeLessThanOrEqual(3));
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.getByRole('button', { name: 'Année suivante' }).click();
    await page.getByRole('button', { name: 'Année suivante' }).click();
    await expect.poll(yearShown).toBe(String(year));
  });

  it('a month of the chart opens the expenses page on that month', async () => {
    const { page } = app;
    await page.getByRole('button', { name: `Dépenses de mars ${year}` }).click();
    await page.getByText('Riz de mars').waitFor();
    expect(await page.locator('.topbar h2').innerText()).toBe('Dépenses réelles');
    expect(await page.getByText('Taxi-be').count()).toBeGreaterThan(0);
    // A month heading of the tables opens its own month: December holds no March expense.
    await page.getByRole('button', { name: 'Tendances' }).click();
    await page.locator('.trend-table th button', { hasText: 'déc.' }).first().click();
    await page.locator('.topbar h2', { hasText: 'Dépenses réelles' }).waitFor();
    await expect.poll(() => page.getByText('Riz de mars').count()).toBe(0);
  });
});
