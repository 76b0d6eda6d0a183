import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openApp, type AppSession, openFromMenu } from '../support/browser';
import { firstProjectId, useHostStore } from '../support/household';
import { currentMonth } from '../../ui/lib/helpers';
import { execute, select } from '../../ui/store/gateway';

const month = currentMonth();
const COUNT = 300;

const drawnLabels = (page: Page) =>
  page.locator('.content table tbody tr:not(.long-table-spacer) td:nth-child(3) strong').allTextContents();

async function openExpenses(page: Page) {
  await openFromMenu(page, 'Tableau de bord');
  await openFromMenu(page, 'Dépenses réelles');
  await page.locator('.content table tbody tr').filter({ hasText: 'Achat ' }).first().waitFor();
  await page.evaluate(() => window.scrollTo(0, 0));
}

describe('a month of many expenses', () => {
  let app: AppSession;
  let inOrder: string[];

  beforeAll(async () => {
    app = await openApp({ width: 1280, height: 800 });
    useHostStore(app.host);
    await app.page.locator('.nav').waitFor();
    const projectId = await firstProjectId();
    await execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<?) INSERT INTO actual_expenses(project_id,date,nature,label,amount,note) SELECT ?, ? || '-' || printf('%02d', 1 + i % 28), 'expense', 'Achat ' || printf('%03d', i), 1000 + i, '' FROM n",
      [COUNT, projectId, month],
    );
    inOrder = (await select<{ label: string }>('SELECT label FROM actual_expenses ORDER BY date DESC,id DESC')).map((row) => row.label);
    await openExpenses(app.page);
  });
  afterAll(async () => {
    await app?.close();
  });

  it('draws the rows near the view only, and the last ones once scrolled to the end', async () => {
    const { page } = app;
    const atTop = await drawnLabels(page);
    expect(atTop.length).toBeGreaterThan(10);
    expect(atTop.length).toBeLessThan(COUNT / 2);
    expect(atTop).toEqual(inOrder.slice(0, atTop.length));
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await expect.poll(async () => (await drawnLabels(page)).at(-1), { timeout: 10_000 }).toBe(inOrder[COUNT - 1]);
    const atEnd = await drawnLabels(page);
    expect(atEnd.length).toBeLessThan(COUNT / 2);
    expect(atEnd).toEqual(inOrder.slice(COUNT - atEnd.length));
  });

  it.each([
    [1280, 800],
    [1366, 768],
    [1920, 1080],
    [1101, 620],
  ])('draws the month as it arrives in one go at %i×%i, without changing the spacers afterwards', async (width, height) => {
    const { page } = app;
    await page.setViewportSize({ width, height });
    await openFromMenu(page, 'Tableau de bord');
    await page.getByText('Total de l’argent de la famille').waitFor();
    await page.evaluate(() => {
      const changes: string[] = [];
      (window as unknown as { spacerChanges: string[] }).spacerChanges = changes;
      new MutationObserver((records) => {
        for (const record of records) {
          if (record.target instanceof Element && record.target.closest('.long-table-spacer')) changes.push(record.type);
        }
      }).observe(document.body, { subtree: true, attributes: true, characterData: true });
    });
    await openFromMenu(page, 'Dépenses réelles');
    await page.locator('.content table tbody tr').filter({ hasText: 'Achat ' }).first().waitFor();
    await page.evaluate(() => new Promise((done) => setTimeout(done, 500)));
    expect(await page.evaluate(() => (window as unknown as { spacerChanges: string[] }).spacerChanges)).toEqual([]);
    // The rows drawn fill the viewport, with no more than a viewport's worth beyond it.
    const drawn = await page.evaluate(() => {
      const rows = Array.from(document.querySelectorAll('.content table tbody tr:not(.long-table-spacer)'));
      return { count: rows.length, bottom: rows.at(-1)!.getBoundingClientRect().bottom };
    });
    expect(drawn.bottom).toBeGreaterThanOrEqual(height);
    expect(drawn.count).toBeLessThanOrEqual(Math.ceil(height / 40));
    // Opened again at this size, it fills what the viewport shows of it, and a row beyond.
    await openFromMenu(page, 'Tableau de bord');
    await page.getByText('Total de l’argent de la famille').waitFor();
    await openFromMenu(page, 'Dépenses réelles');
    await page.locator('.content table tbody tr').filter({ hasText: 'Achat ' }).first().waitFor();
    const again = await page.evaluate(() => {
      const rows = Array.from(document.querySelectorAll('.content table tbody tr:not(.long-table-spacer)'));
      return { count: rows.length, top: rows[0].getBoundingClientRect().top, bottom: rows.at(-1)!.getBoundingClientRect().bottom };
    });
    expect(again.bottom).toBeGreaterThanOrEqual(height);
    expect(again.count).toBeLessThanOrEqual(Math.ceil((height - again.top) / 40) + 1);
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  it('comes to rest once scrolled into the middle, drawing the rows there', async () => {
    const { page } = app;
    await openExpenses(page);
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight / 2));
    await expect.poll(async () => (await drawnLabels(page))[0], { timeout: 10_000 }).not.toBe(inOrder[0]);
    const changes = await page.evaluate(async () => {
      await new Promise((done) => setTimeout(done, 300));
      let count = 0;
      const watcher = new MutationObserver((records) => (count += records.length));
      watcher.observe(document.body, { subtree: true, childList: true, attributes: true });
      await new Promise((done) => setTimeout(done, 1000));
      watcher.disconnect();
      return count;
    });
    expect(changes).toBe(0);
    const drawn = await drawnLabels(page);
    expect(drawn).toEqual(inOrder.slice(inOrder.indexOf(drawn[0]), inOrder.indexOf(drawn[0]) + drawn.length));
  });

  it('draws a search’s rows where the viewport meets them, and the rest once scrolled to', async () => {
    const { page } = app;
    await openExpenses(page);
    await page.evaluate(() => new Promise((done) => setTimeout(done, 300)));
    await page.getByPlaceholder('Rechercher…').fill('achat 1');
    const found = inOrder.filter((label) => label.startsWith('Achat 1'));
    await expect.poll(async () => (await drawnLabels(page))[0]).toBe(found[0]);
    const drawn = await page.evaluate(() => {
      const rows = Array.from(document.querySelectorAll('.content table tbody tr:not(.long-table-spacer)'));
      return { bottom: rows.at(-1)!.getBoundingClientRect().bottom, lastButOneTop: rows.at(-2)!.getBoundingClientRect().top };
    });
    // The viewport is covered, and at most a row's worth of rows is drawn below it.
    expect(drawn.bottom).toBeGreaterThanOrEqual(800);
    expect(drawn.lastButOneTop).toBeLessThan(800 + 48);
    expect(await drawnLabels(page)).toEqual(found.slice(0, (await drawnLabels(page)).length));
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await expect.poll(async () => (await drawnLabels(page)).at(-1), { timeout: 10_000 }).toBe(found.at(-1));
    await page.getByPlaceholder('Rechercher…').fill('');
  });

  it.each<[string, (page: Page) => Promise<unknown>]>([
    ['the browser’s find (Ctrl+F)', (page) => page.keyboard.press('Control+f')],
    ['printing', (page) => page.emulateMedia({ media: 'print' })],
  ])('draws every row, in order, for %s', async (_case, start) => {
    const { page } = app;
    await openExpenses(page);
    expect((await drawnLabels(page)).length).toBeLessThan(COUNT);
    await start(page);
    await expect.poll(async () => (await drawnLabels(page)).length, { timeout: 10_000 }).toBe(COUNT);
    expect(await drawnLabels(page)).toEqual(inOrder);
    await page.emulateMedia({ media: 'screen' });
  });
});
