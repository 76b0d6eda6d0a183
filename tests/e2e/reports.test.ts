import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execute, httpTransport, setTransport } from '../../ui/store/gateway';
import { openApp, type AppSession } from '../support/browser';

describe('the report page', () => {
  let app: AppSession;
  const folder = mkdtempSync(join(tmpdir(), 'kolvanto-report-'));
  const scripts: string[] = [];

  beforeAll(async () => {
    app = await openApp();
    const { page, host } = app;
    page.on('request', (request) => {
      if (request.resourceType() === 'script') scripts.push(request.url());
    });
    await page.getByText('Total de l’argent de la famille').waitFor();
    setTransport(httpTransport(host.origin, host.key));
    await execute('UPDATE projects SET name=? WHERE id=1', ['Famille Rakoto']);
    await execute('INSERT INTO income_sources(project_id,date,label,amount,note) VALUES(1,?,?,?,?)', [
      '2025-03-01',
      'Salaire de mars',
      1500000,
      'Virement',
    ]);
    await execute('INSERT INTO actual_expenses(project_id,date,label,amount) VALUES(1,?,?,?)', [
      '2025-03-31',
      'Fournitures d’école…',
      45000,
    ]);
    await execute('INSERT INTO actual_expenses(project_id,date,label,amount) VALUES(1,?,?,?)', ['2025-04-02', 'Loyer d’avril', 300000]);
    await page.reload();
    await page.getByRole('button', { name: 'Rapports & PDF' }).click();
    await page.getByRole('heading', { name: 'Rapport personnalisé' }).waitFor();
  });
  afterAll(async () => {
    await app?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  it('lists the operations of the chosen range with its figures', async () => {
    const { page } = app;
    await page.getByLabel('Du').fill('2025-03-01');
    await page.getByLabel('Au').fill('2025-03-31');
    await expect.poll(() => page.locator('tbody tr').count()).toBe(2);
    expect(await page.locator('tbody tr').allInnerTexts()).toEqual([
      expect.stringMatching(/^31\/03\/2025\s+Fournitures d’école…\s+Dépense\s+—\s+45\.000 Ar$/),
      expect.stringMatching(/^01\/03\/2025\s+Salaire de mars\s+Revenu\s+Virement\s+1\.500\.000 Ar$/),
    ]);
    expect(await page.locator('tbody .pill.income').innerText()).toBe('Revenu');
    expect(await page.locator('tbody .pill.expense').innerText()).toBe('Dépense');
    expect(await page.locator('.card').allInnerTexts()).toEqual([
      expect.stringContaining('Revenus de la période\n1.500.000 Ar'),
      expect.stringContaining('Dépenses de la période\n45.000 Ar'),
      expect.stringContaining('Disponible cumulé\n1.455.000 Ar'),
      expect.stringContaining('Total argent familial\n1.455.000 Ar'),
    ]);
  });

  it('shows the empty state for a range with nothing in it', async () => {
    const { page } = app;
    await page.getByLabel('Du').fill('2024-01-01');
    await page.getByLabel('Au').fill('2024-01-31');
    await page.getByText('Aucune donnée pour cette période.').waitFor();
    expect(await page.locator('tbody tr').count()).toBe(0);
    expect(await page.locator('.card').first().innerText()).toContain('0 Ar');
  });

  it('saves the report of the range as a PDF download, fetching the PDF writer only then', async () => {
    const { page } = app;
    await page.getByLabel('Du').fill('2025-03-01');
    await page.getByLabel('Au').fill('2025-03-31');
    await expect.poll(() => page.locator('tbody tr').count()).toBe(2);
    expect(scripts.some((url) => /jspdf/i.test(url))).toBe(false);

    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Enregistrer le PDF' }).click()]);
    expect(download.suggestedFilename()).toBe('rapport-budget-2025-03-01-2025-03-31.pdf');
    const file = join(folder, download.suggestedFilename());
    await download.saveAs(file);
    expect(readFileSync(file).subarray(0, 8).toString('latin1')).toBe('%PDF-1.3');
    const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
    expect(text).toContain('Famille Rakoto');
    expect(text).toContain('Période : 01/03/2025 au 31/03/2025');
    expect(text).toMatch(/31\/03\/2025\s+Fournitures d’école…\s+Dépense\s+45\.000 Ar/);
    expect(text).not.toContain('Loyer');
    const fonts = execFileSync('pdffonts', [file], { encoding: 'utf8' });
    expect(fonts).toMatch(/^Helvetica\s+Type 1\s+WinAnsi\s+no/m);
    expect(fonts).toMatch(/^Helvetica-Bold\s+Type 1\s+WinAnsi\s+no/m);
    expect(execFileSync('pdfinfo', [file], { encoding: 'utf8' })).toMatch(/Page size:\s+595\.28 x 841\.89 pts \(A4\)/);
    expect(scripts.some((url) => /jspdf/i.test(url))).toBe(true);
  });
});
