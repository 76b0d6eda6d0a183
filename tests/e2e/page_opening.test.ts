import type { Page, Route } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { execute, httpTransport, setTransport } from '../../ui/store/gateway';
import { currentMonth } from '../../ui/lib/helpers';
import { openApp, type AppSession } from '../support/browser';

// Notes when the trends page is first seen after the click that opens it, and how many lines
// its budget table had then.
const WATCH_OPENING = `(() => {
  const seen = (window.__opening = { clickAt: 0, shownAt: 0, linesWhenShown: -1 });
  document.addEventListener('click', () => (seen.clickAt = performance.now()), { capture: true, once: true });
  const observer = new MutationObserver(() => {
    const heading = [...document.querySelectorAll('h3')].find((h) => h.textContent === 'Tendances de l’année');
    if (!heading || heading.getClientRects().length === 0) return;
    seen.shownAt = performance.now();
    seen.linesWhenShown = document.querySelectorAll('.trend-table tbody tr').length;
    observer.disconnect();
  });
  observer.observe(document.body, { subtree: true, childList: true, attributes: true });
})()`;

interface Opening {
  clickAt: number;
  shownAt: number;
  linesWhenShown: number;
}
const opening = (page: Page) => page.evaluate(() => (window as unknown as { __opening: Opening }).__opening);
const isTrendsRead = (route: Route) => (route.request().postData() ?? '').includes('GROUP BY category,month');

describe('a page opened from the menu', () => {
  let app: AppSession;

  beforeAll(async () => {
    app = await openApp();
    const { page, host } = app;
    await page.getByText('Total de l’argent de la famille').waitFor();
    setTransport(httpTransport(host.origin, host.key));
    await execute('INSERT INTO budget_items(project_id,month,category,planned_amount) VALUES(1,?,?,?)', [
      currentMonth(),
      'Alimentation',
      100000,
    ]);
  });
  afterEach(async () => {
    const { page } = app;
    await page.unrouteAll({ behavior: 'wait' });
    await page.getByRole('button', { name: 'Tableau de bord' }).click();
    await page.getByText('Total de l’argent de la famille').waitFor();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('is first seen with its figures, or after a tenth of a second if they take longer', async () => {
    const { page } = app;
    await page.evaluate(WATCH_OPENING);
    await page.getByRole('button', { name: 'Tendances' }).click();
    await expect.poll(async () => (await opening(page)).shownAt).toBeGreaterThan(0);
    const seen = await opening(page);
    expect(seen.linesWhenShown > 0 || seen.shownAt - seen.clickAt >= 95).toBe(true);
    await expect.poll(() => page.locator('.trend-table tbody tr').count()).toBe(3);
  });

  it('whose figures are held back stays out of sight a tenth of a second, then shows empty until they come', async () => {
    const { page } = app;
    let release = () => {};
    const released = new Promise<void>((resolve) => (release = resolve));
    let held = false;
    await page.route('**/__bridge', async (route) => {
      if (isTrendsRead(route)) {
        held = true;
        await released;
      }
      await route.continue();
    });
    try {
      await page.evaluate(WATCH_OPENING);
      await page.getByRole('button', { name: 'Tendances' }).click();
      await expect.poll(() => held).toBe(true);
      await expect.poll(async () => (await opening(page)).shownAt).toBeGreaterThan(0);
      const seen = await opening(page);
      expect(seen.shownAt - seen.clickAt).toBeGreaterThanOrEqual(95);
      expect(seen.linesWhenShown).toBe(0);
      await expect.poll(() => page.locator('.topbar h2').innerText()).toBe('Tendances');
    } finally {
      release();
    }
    await expect.poll(() => page.locator('.trend-table tbody tr').count()).toBe(3);
  });
});
