import type { Locator } from 'playwright-core';
import { expect } from 'vitest';

/** The French message a page shows for a field: the field is marked invalid and described by it. */
export async function messageFor(field: Locator): Promise<string> {
  await expect.poll(() => field.getAttribute('aria-invalid')).toBe('true');
  const id = await field.getAttribute('aria-describedby');
  return field.page().locator(`[id="${id}"]`).innerText();
}
