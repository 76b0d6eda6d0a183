import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execute, httpTransport, setTransport } from '../../ui/store/gateway';
import { formatDisplayDate, monthRange, todayInMadagascar, weekEnd, weekStart } from '../../ui/lib/helpers';
import { openApp, type AppSession } from '../support/browser';
import { FIRST_SCREEN_FONTS } from '../../ui/shell/firstScreenFonts';

describe('the dashboard', () => {
  let app: AppSession;
  const today = todayInMadagascar();

  beforeAll(async () => {
    app = await openApp();
    const { page, host } = app;
    await page.getByText('Total de l’argent de la famille').waitFor();
    // Today's records, written straight into the store the page reads.
    setTransport(httpTransport(host.origin, host.key));
    const bankId = (await execute('INSERT INTO banks(project_id,name) VALUES(1,?)', ['BOA'])).lastInsertId;
    const accountId = (
      await execute('INSERT INTO bank_accounts(bank_id,account_number,opening_balance) VALUES(?,?,?)', [bankId, '01', 200000])
    ).lastInsertId;
    await execute('INSERT INTO income_sources(project_id,date,label,amount) VALUES(1,?,?,?)', [today, 'Salaire', 300000]);
    const savingId = (
      await execute("INSERT INTO actual_expenses(project_id,date,nature,label,amount,bank_account_id) VALUES(1,?,'saving',?,?,?)", [
        today,
        'Épargne',
        50000,
        accountId,
      ])
    ).lastInsertId;
    await execute("INSERT INTO bank_transactions(bank_account_id,date,type,amount,linked_expense_id) VALUES(?,?,'deposit',?,?)", [
      accountId,
      today,
      50000,
      savingId,
    ]);
    await page.reload();
    await page.getByText('Total de l’argent de la famille').waitFor();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('opens on the month and shows the family total, the cards, the chart and the spending groups', async () => {
    const { page } = app;
    const { from, to } = monthRange();
    await expect.poll(() => page.locator('.family-total').innerText()).toContain('500.000 Ar');
    expect(await page.locator('.family-total').innerText()).toContain('Argent disponible 250.000 Ar + banques 250.000 Ar');
    expect(await page.getByRole('heading', { name: 'Vue mensuelle' }).isVisible()).toBe(true);
    expect(await page.getByText(`Du ${formatDisplayDate(from)} au ${formatDisplayDate(to)}`).isVisible()).toBe(true);
    expect(await page.locator('.periods button.active').innerText()).toBe('Mois');
    expect(await page.locator('.card').allInnerTexts()).toEqual([
      expect.stringContaining('Nouveaux revenus de la période\n300.000 Ar'),
      expect.stringContaining('Dépenses de la période\n50.000 Ar'),
      expect.stringContaining('Résultat de la période\n250.000 Ar'),
      expect.stringContaining('Solde final des banques\n250.000 Ar'),
    ]);
    expect(await page.getByText('2 opération(s)').isVisible()).toBe(true);
    const day = page.locator('.chart-day');
    expect(await day.count()).toBe(1);
    expect(await day.locator('.chart-bar.income').getAttribute('title')).toBe('300.000 Ar');
    expect(await day.locator('.chart-bar.income').evaluate((bar) => (bar as HTMLElement).style.height)).toBe('145px');
    expect(await day.locator('.chart-bar.expense').getAttribute('title')).toBe('50.000 Ar');
    expect(await day.innerText()).toContain(today.slice(-2));
    expect(await page.locator('.bar-row').innerText()).toMatch(/Épargne\s+50\.000 Ar/);
  });

  it.each<[string, string, () => [string, string]]>([
    ['Jour', 'Vue journalière', () => [today, today]],
    ['Semaine', 'Vue hebdomadaire', () => [weekStart(today), weekEnd(today)]],
    ['Mois', 'Vue mensuelle', () => [monthRange().from, monthRange().to]],
  ])('switching to %s shows the %s of its dates', async (button, heading, range) => {
    const { page } = app;
    await page.getByRole('button', { name: button, exact: true }).click();
    await page.getByRole('heading', { name: heading }).waitFor();
    const [from, to] = range();
    expect(await page.getByText(`Du ${formatDisplayDate(from)} au ${formatDisplayDate(to)}`).isVisible()).toBe(true);
    expect(await page.locator('.periods button.active').innerText()).toBe(button);
    await expect.poll(() => page.locator('.card').first().innerText()).toContain('300.000 Ar');
    expect(await page.locator('.family-total strong').innerText()).toBe('500.000 Ar');
  });

  it('draws the text of the dashboard and of the frame in fonts that start-up looks up ahead', async () => {
    const { page } = app;
    const drawn = await page.evaluate(() => {
      const fonts = new Set<string>();
      for (const element of document.querySelectorAll('.app *')) {
        const hasText = [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent?.trim());
        if (!hasText || !(element as HTMLElement).offsetParent) continue;
        const style = getComputedStyle(element);
        fonts.add(`${parseFloat(style.fontSize)}/${style.fontWeight}`);
      }
      return [...fonts];
    });
    expect(drawn.length).toBeGreaterThan(8);
    const missing = drawn.filter((font) => {
      const [size, weight] = font.split('/').map(Number);
      return !FIRST_SCREEN_FONTS.some(([s, w]) => Math.abs(s - size) < 0.01 && w === weight);
    });
    expect(missing).toEqual([]);
    expect(await page.locator('.font-warm-up').count()).toBe(0);
  });

  it('reads its figures, the entries to enter and the loan totals in one call when opened from another page', async () => {
    const { page } = app;
    const nav = page.locator('.nav');
    // The expenses page's own read is answered before counting starts: a read still under way
    // would be cancelled by the dashboard, one more call that is not the dashboard's.
    type Request = { url(): string; postData(): string | null };
    const underWay = new Set<Request>();
    let sent = 0;
    const begun = (request: Request) => {
      if (!request.url().endsWith('/__bridge')) return;
      sent += 1;
      underWay.add(request);
    };
    const ended = (request: Request) => underWay.delete(request);
    page.on('request', begun);
    page.on('requestfinished', ended);
    page.on('requestfailed', ended);
    await nav.getByRole('button', { name: 'Dépenses réelles' }).click();
    await expect.poll(() => page.locator('.family-total').count()).toBe(0);
    await expect.poll(() => sent > 0 && underWay.size === 0).toBe(true);
    page.off('request', begun);
    page.off('requestfinished', ended);
    page.off('requestfailed', ended);
    const calls: string[] = [];
    const record = (request: Request) => {
      if (request.url().endsWith('/__bridge')) calls.push(request.postData() ?? '');
    };
    page.on('request', record);
    try {
      await nav.getByRole('button', { name: 'Tableau de bord' }).click();
      await expect.poll(() => page.locator('.family-total strong').innerText()).toBe('500.000 Ar');
      await expect.poll(() => calls.length).toBeGreaterThan(0);
      await page.waitForLoadState('networkidle');
    } finally {
      page.off('request', record);
    }
    expect(calls).toHaveLength(1);
    expect(calls[0]).toContain('income_sources');
    expect(calls[0]).toContain('recurring_entries');
    expect(calls[0]).toContain('debts');
  });
});
