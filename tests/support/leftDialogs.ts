import type { Page } from 'playwright-core';

// The pages of the apps a test file has open, so that a failed test can say what it left on
// screen and clear it: a form left open would otherwise make every later test of the file fail.
export const openPages = new Set<Page>();

const OPEN_BOX = '.modal-backdrop:not(.menu-shade)';

/** The text and field values of every box still open, or '' when none is. */
export async function describeOpenDialogs(page: Page): Promise<string> {
  if (page.isClosed()) return '';
  return page
    .evaluate((selector) => {
      const boxes = [...document.querySelectorAll(selector)];
      return boxes
        .map((box) => {
          const fields = [...box.querySelectorAll('input, select, textarea')].map((field) => {
            const input = field as HTMLInputElement;
            const label = input.labels?.[0]?.innerText ?? input.getAttribute('aria-label') ?? input.name;
            return `  ${label} = ${JSON.stringify(input.value)}${input.getAttribute('aria-invalid') ? ' (marked invalid)' : ''}`;
          });
          return [(box as HTMLElement).innerText, ...fields].join('\n');
        })
        .join('\n---\n');
    }, OPEN_BOX)
    .catch(() => '');
}

/** Answers yes/no boxes with Escape and closes forms with their "Fermer", until none is open. */
export async function closeOpenDialogs(page: Page): Promise<void> {
  for (let tries = 0; tries < 6 && !page.isClosed(); tries++) {
    const layer = page.locator('.dialog-layer');
    if (await layer.count()) {
      await page.keyboard.press('Escape');
    } else {
      const form = page.locator(`${OPEN_BOX} .modal .panel-header button`);
      if (!(await form.count())) return;
      await form
        .last()
        .click({ timeout: 2000 })
        .catch(() => undefined);
    }
    await page.waitForTimeout(50);
  }
}
