import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execute, httpTransport, setTransport } from '../../ui/store/gateway';
import { currentMonth } from '../../ui/lib/helpers';
import { openApp, type AppSession } from '../support/browser';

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
    await page.reload();
    await page.getByRole('button', { name: 'Tendances' }).click();
    await page.getByRole('heading', { name: 'Tendances de l’année' }).waitFor();
  });
  afterAll(async () => {
    await app?.close();
  });

  const yearShown = () => app.page.locator('strong.year').innerText();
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
