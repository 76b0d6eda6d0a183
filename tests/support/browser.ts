import { chromium, type Browser, type Page } from 'playwright-core';
import { openPages } from './leftDialogs';
import { startWebHost, type WebHost } from './webHost';

/** Debian's Chromium, headless, kept off every network but loopback. */
export function launchChromium(options: { lang?: string } = {}): Promise<Browser> {
  const args = [
    '--no-sandbox',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-gpu',
    '--no-first-run',
    '--disable-sync',
  ];
  if (options.lang) args.push(`--lang=${options.lang}`);
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args,
  });
}

export interface AppSession {
  host: WebHost;
  browser: Browser;
  page: Page;
  close(): Promise<void>;
}

/**
 * A real kolvanto-web on a fresh data folder (or the given one), opened in Chromium at its keyed
 * address. `locale` sets the browser's own language, e.g. 'en-US' for a machine set to English.
 */
export async function openApp(
  options: {
    configHome?: string;
    width?: number;
    height?: number;
    locale?: string;
    /** Runs on the new page before it goes to the host (routes that hold calls back, say). */
    beforeGoto?: (page: Page) => Promise<unknown>;
  } = {},
): Promise<AppSession> {
  const host = await startWebHost({ configHome: options.configHome });
  const locale = options.locale ?? 'fr-FR';
  const browser = await launchChromium({ lang: options.locale });
  const context = await browser.newContext({
    viewport: { width: options.width ?? 1280, height: options.height ?? 800 },
    acceptDownloads: true,
    locale,
  });
  const page = await context.newPage();
  await options.beforeGoto?.(page);
  await page.goto(host.address);
  openPages.add(page);
  return {
    host,
    browser,
    page,
    async close() {
      openPages.delete(page);
      await browser.close();
      await host.stop();
    },
  };
}

/**
 * Opens a page from the menu and waits until it is the page shown: a page being opened is built
 * out of sight, with the page before still on screen, until its first reads are in.
 */
export async function openFromMenu(page: Page, title: string): Promise<void> {
  await page.locator('nav.nav').getByRole('button', { name: title }).click();
  await page.locator('.topbar h2', { hasText: title }).waitFor({ state: 'attached' });
}
