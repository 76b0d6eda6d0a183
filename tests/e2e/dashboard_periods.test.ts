import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execute, httpTransport, setTransport } from '../../ui/store/gateway';
import {
  addDays,
  addMonths,
  currentMonth,
  formatDisplayDate,
  monthRange,
  todayInMadagascar,
  weekEnd,
  weekStart,
} from '../../ui/lib/helpers';
import { openApp, type AppSession } from '../support/browser';

describe('earlier periods on the dashboard', () => {
  let app: AppSession;
  const today = todayInMadagascar();
  const lastMonth = monthRange(addMonths(currentMonth(), -1));
  const lastWeek = addDays(weekStart(today), -7);

  beforeAll(async () => {
    app = await openApp();
    const { page, host } = app;
    await page.getByText('Total de l’argent de la famille').waitFor();
    setTransport(httpTransport(host.origin, host.key));
    const add = (table: string, date: string, label: string, amount: number) =>
      execute(`INSERT INTO ${table}(project_id,date,label,amount) VALUES(1,?,?,?)`, [date, label, amount]);
    await add('income_sources', lastMonth.from, 'Salaire', 400000);
    await add('actual_expenses', lastMonth.to, 'Loyer', 150000);
    await add('actual_expenses', lastWeek, 'Riz', 30000);
    await add('actual_expenses', today, 'Pain', 2000);
    await page.reload();
    await page.getByText('Total de l’argent de la famille').waitFor();
  });
  afterAll(async () => {
    await app?.close();
  });

  const range = () => app.page.locator('.panel-header small.muted').first().innerText();
  const card = (label: string) => app.page.locator('.card').filter({ hasText: label }).locator('strong').innerText();
  const spent = (label: string) => app.page.locator('.bar-row').filter({ hasText: label });

  it('‹ shows the month before with its own figures, chart and groups; Aujourd’hui comes back', async () => {
    const { page } = app;
    const back = page.getByRole('button', { name: 'Aujourd’hui' });
    expect(await back.isDisabled()).toBe(true);
    await page.getByRole('button', { name: 'Période précédente' }).click();
    await expect.poll(range).toBe(`Du ${formatDisplayDate(lastMonth.from)} au ${formatDisplayDate(lastMonth.to)}`);
    await expect.poll(() => card('Nouveaux revenus de la période')).toBe('400.000 Ar');
    expect(await card('Dépenses de la période')).toBe(lastWeek.startsWith(lastMonth.from.slice(0, 7)) ? '180.000 Ar' : '150.000 Ar');
    expect(await spent('Loyer').count()).toBe(1);
    expect(await spent('Pain').count()).toBe(0);
    expect(await page.locator('.chart-day span').allInnerTexts()).toEqual(
      expect.arrayContaining([lastMonth.from.slice(-2), lastMonth.to.slice(-2)]),
    );
    // The banner's money is the family's at the end of that month.
    expect(await page.locator('.family-total strong').innerText()).toBe(lastWeek <= lastMonth.to ? '220.000 Ar' : '250.000 Ar');
    expect(await back.isDisabled()).toBe(false);

    await back.click();
    await expect.poll(card.bind(null, 'Dépenses de la période')).toBe(lastWeek.startsWith(currentMonth()) ? '32.000 Ar' : '2.000 Ar');
    expect(await range()).toBe(`Du ${formatDisplayDate(monthRange().from)} au ${formatDisplayDate(monthRange().to)}`);
  });

  it('steps through weeks and days, and › comes forward again', async () => {
    const { page } = app;
    await page.getByRole('button', { name: 'Semaine', exact: true }).click();
    await page.getByRole('button', { name: 'Période précédente' }).click();
    await expect.poll(range).toBe(`Du ${formatDisplayDate(lastWeek)} au ${formatDisplayDate(weekEnd(lastWeek))}`);
    await expect.poll(() => card('Dépenses de la période')).toBe('30.000 Ar');
    await page.getByRole('button', { name: 'Période suivante' }).click();
    await expect.poll(range).toBe(`Du ${formatDisplayDate(weekStart(today))} au ${formatDisplayDate(weekEnd(today))}`);

    await page.getByRole('button', { name: 'Jour', exact: true }).click();
    await expect.poll(() => card('Dépenses de la période')).toBe('2.000 Ar');
    await page.getByRole('button', { name: 'Période suivante' }).click();
    await expect.poll(range).toBe(`Du ${formatDisplayDate(addDays(today, 1))} au ${formatDisplayDate(addDays(today, 1))}`);
    await expect.poll(() => card('Dépenses de la période')).toBe('0 Ar');
    expect(await page.getByText('Aucune donnée pour cette période.').count()).toBe(2);
  });
});
