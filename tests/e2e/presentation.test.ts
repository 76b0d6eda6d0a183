// How every page is drawn, in a browser whose own language is English: no page scrolls sideways,
// amounts, dates, tags and buttons stay on one line, and screenshots of each page in light and
// dark are kept in tests/artifacts/screens for a person to look at.
import { mkdirSync, rmSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openApp, type AppSession } from '../support/browser';
import { givenShowcaseFolder } from '../support/showcase';

const PAGES = [
  { key: 'T', title: 'Tableau de bord' },
  { key: 'M', title: 'Les membres de la famille' },
  { key: 'R', title: 'Sources de revenus' },
  { key: 'U', title: 'Budgets mensuels' },
  { key: 'P', title: 'Dépenses réelles' },
  { key: 'B', title: 'Épargne à la banque' },
  { key: 'I', title: 'Opérations récurrentes' },
  { key: 'L', title: 'Prêts et dettes' },
  { key: 'J', title: 'Objectifs d’épargne' },
  { key: 'G', title: 'Tendances' },
  { key: 'O', title: 'Rapports & PDF' },
  { key: 'C', title: 'Configuration' },
];
const SCREENS = 'tests/artifacts/screens';

let configHome: string;
let app: AppSession;

beforeAll(async () => {
  configHome = await givenShowcaseFolder();
  app = await openApp({ configHome, locale: 'en-US' });
  await app.page.locator('.app').waitFor();
});

afterAll(async () => {
  await app?.close();
  rmSync(configHome, { recursive: true, force: true });
});

async function showPage(page: Page, entry: (typeof PAGES)[number]) {
  await page.keyboard.press(`Alt+Key${entry.key}`);
  await page.locator('.topbar h2', { hasText: entry.title }).waitFor();
  // The page's lists have arrived once nothing is loading any more.
  await page.waitForLoadState('networkidle');
  await page.waitForTimeout(150);
}

/** What overflows sideways: the page itself, or a table inside its frame. */
function sidewaysOverflow(page: Page) {
  return page.evaluate(() => {
    const root = document.scrollingElement!;
    const found: string[] = [];
    if (root.scrollWidth > root.clientWidth) found.push(`page ${root.scrollWidth} > ${root.clientWidth}`);
    // A year's month-by-month matrix scrolls inside its frame by design, its first column kept in view.
    document.querySelectorAll<HTMLElement>('.table-wrap:not(:has(.trend-table))').forEach((wrap) => {
      if (wrap.scrollWidth > wrap.clientWidth + 1) found.push(`table ${wrap.scrollWidth} > ${wrap.clientWidth}`);
    });
    return found;
  });
}

/** Amounts, dates, tags and buttons of the tables that are drawn on more than one line. */
function brokenCells(page: Page) {
  return page.evaluate(() => {
    const lines = (element: Element) => {
      const range = document.createRange();
      range.selectNodeContents(element);
      return new Set(Array.from(range.getClientRects(), (rect) => Math.round(rect.bottom))).size;
    };
    const broken: string[] = [];
    // Found by what they read, not by their classes: a date, an amount, a tag, a button.
    const figure = /^(\d{2}\/\d{2}\/\d{4}|[+−-]?\s?[\d.]+ Ar)$/;
    document.querySelectorAll('td, td *, .card > strong, .bar-row > *, .budget-amount > *').forEach((element) => {
      const text = element.textContent?.trim() ?? '';
      const shown = figure.test(text) || element.matches('.pill, .btn');
      if (shown && lines(element) > 1) broken.push(text);
    });
    // A row's buttons sit side by side.
    document.querySelectorAll('td:has(> .btn)').forEach((cell) => {
      const tops = new Set(Array.from(cell.querySelectorAll('.btn'), (button) => Math.round(button.getBoundingClientRect().top)));
      if (tops.size > 1) broken.push(`buttons: ${cell.textContent}`);
    });
    return broken;
  });
}

describe('every page, at every width from 700 to 1920 px', () => {
  it.each([700, 800, 1000, 1101, 1180, 1280, 1366, 1920])(
    'scrolls no page sideways at %i px and keeps amounts and buttons in view',
    async (width) => {
      const { page } = app;
      await page.setViewportSize({ width, height: 900 });
      for (const entry of PAGES) {
        await showPage(page, entry);
        expect(await sidewaysOverflow(page), `${entry.title} at ${width} px`).toEqual([]);
      }
    },
  );

  it('keeps each amount, date, tag and row of buttons on one line at 1280×800', async () => {
    const { page } = app;
    await page.setViewportSize({ width: 1280, height: 800 });
    for (const entry of PAGES) {
      await showPage(page, entry);
      expect(await brokenCells(page), entry.title).toEqual([]);
    }
  });

  it('lines up the dashboard cards’ amounts', async () => {
    const { page } = app;
    await page.setViewportSize({ width: 1280, height: 800 });
    await showPage(page, PAGES[0]);
    const tops = await page
      .locator('.grid.cards .card > strong')
      .evaluateAll((amounts) => amounts.map((a) => Math.round(a.getBoundingClientRect().top)));
    expect(new Set(tops).size).toBe(1);
  });
});

describe('screenshots', () => {
  it('saves every page at 1280×800 and 800×900, light and dark', async () => {
    const { page } = app;
    rmSync(SCREENS, { recursive: true, force: true });
    mkdirSync(SCREENS, { recursive: true });
    for (const scheme of ['light', 'dark'] as const) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const [width, height] of [
        [1280, 800],
        [800, 900],
      ]) {
        await page.setViewportSize({ width, height });
        for (const [index, entry] of PAGES.entries()) {
          await showPage(page, entry);
          await page.screenshot({ path: `${SCREENS}/${index + 1}-${entry.key}-${width}x${height}-${scheme}.png`, fullPage: true });
        }
        // The expense dialog with its calendar open.
        await showPage(
          page,
          PAGES.find((entry) => entry.key === 'P')!,
        );
        await page.keyboard.press('Alt+KeyN');
        await page.getByRole('button', { name: 'Ouvrir le calendrier' }).click();
        await page.screenshot({ path: `${SCREENS}/9-dialog-${width}x${height}-${scheme}.png` });
        await page.keyboard.press('Escape');
        await page.keyboard.press('Escape');
      }
    }
    await page.emulateMedia({ colorScheme: 'light' });
  });
});
