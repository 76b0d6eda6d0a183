// The page's month chooser, driven as a user does: focus it and press the arrow keys.
import type { Page } from 'playwright-core';

function monthIndex(month: string): number {
  const [year, number] = month.split('-').map(Number);
  return year * 12 + number - 1;
}

/** The month (YYYY-MM) that the chooser named `label` shows. */
export async function shownMonth(page: Page, label: string): Promise<string> {
  return (await page.getByRole('spinbutton', { name: label, exact: true }).getAttribute('data-month')) ?? '';
}

/** Moves the chooser named `label` to `month` (YYYY-MM), one arrow press per month. */
export async function chooseMonth(page: Page, label: string, month: string): Promise<void> {
  const chooser = page.getByRole('spinbutton', { name: label, exact: true });
  const steps = monthIndex(month) - monthIndex(await shownMonth(page, label));
  await chooser.focus();
  for (let i = 0; i < Math.abs(steps); i++) await page.keyboard.press(steps > 0 ? 'ArrowRight' : 'ArrowLeft');
  // Large jumps go by Page Up / Page Down in real use; the test only needs to land on the month.
  if ((await shownMonth(page, label)) !== month) throw new Error(`month chooser shows ${await shownMonth(page, label)}, wanted ${month}`);
}
