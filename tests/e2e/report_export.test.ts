import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execute, httpTransport, setTransport } from '../../ui/store/gateway';
import { openApp, type AppSession } from '../support/browser';

describe('the report’s sections and CSV export', () => {
  let app: AppSession;
  const folder = mkdtempSync(join(tmpdir(), 'kolvanto-export-'));

  beforeAll(async () => {
    app = await openApp();
    const { page, host } = app;
    await page.getByText('Total de l’argent de la famille').waitFor();
    setTransport(httpTransport(host.origin, host.key));
    const member = (await execute('INSERT INTO family_members(project_id,name) VALUES(1,?)', ['Rasoa'])).lastInsertId;
    const food = (
      await execute('INSERT INTO budget_items(project_id,month,category,planned_amount) VALUES(1,?,?,?)', [
        '2025-03',
        'Alimentation',
        100000,
      ])
    ).lastInsertId;
    await execute('INSERT INTO income_sources(project_id,date,label,amount) VALUES(1,?,?,?)', ['2025-03-01', 'Salaire; mars', 1500000]);
    await execute('INSERT INTO actual_expenses(project_id,date,label,amount,budget_id,member_id) VALUES(1,?,?,?,?,?)', [
      '2025-03-10',
      '=2+3 "Riz"',
      120000,
      food,
      member,
    ]);
    await execute('INSERT INTO actual_expenses(project_id,date,label,amount) VALUES(1,?,?,?)', ['2025-03-12', 'Taxi-be', 3000]);
    await page.reload();
    await page.getByRole('button', { name: 'Rapports & PDF' }).click();
    await page.getByLabel('Du').fill('2025-03-01');
    await page.getByLabel('Au').fill('2025-03-31');
  });
  afterAll(async () => {
    await app?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  const save = async (button: string) => {
    const [download] = await Promise.all([app.page.waitForEvent('download'), app.page.getByRole('button', { name: button }).click()]);
    const file = join(folder, download.suggestedFilename());
    await download.saveAs(file);
    return { name: download.suggestedFilename(), file };
  };

  it('saves the operations of the range as a CSV for a French spreadsheet', async () => {
    const { name, file } = await save('Exporter en CSV');
    expect(name).toBe('operations-2025-03-01-2025-03-31.csv');
    const bytes = readFileSync(file);
    expect([...bytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(bytes.toString('utf8').slice(1)).toBe(
      [
        'Date;Type;Libellé;Catégorie ou source;Membre;Compte;Montant',
        '12/03/2025;Dépense;Taxi-be;;;;3000',
        `10/03/2025;Dépense;"'=2+3 ""Riz""";Alimentation;Rasoa;;120000`,
        '01/03/2025;Revenu;"Salaire; mars";Revenu mensuel;;;1500000',
        '',
      ].join('\r\n'),
    );
  });

  it('shows the chosen sections after the list and prints them in the PDF', async () => {
    const { page } = app;
    expect(await page.getByRole('heading', { name: 'Budget prévu et réel par catégorie' }).count()).toBe(0);
    await page.getByLabel('Budget prévu et réel par catégorie').check();
    await page.getByLabel('Dépenses par membre').check();
    const budgets = page.locator('section', { has: page.getByRole('heading', { name: 'Budget prévu et réel par catégorie' }) });
    await expect
      .poll(() => budgets.locator('tbody tr').allInnerTexts())
      .toEqual([expect.stringMatching(/^Alimentation\s*Dépassé\s+100\.000 Ar\s+120\.000 Ar\s+-20\.000 Ar$/)]);
    const members = page.locator('section', { has: page.getByRole('heading', { name: 'Dépenses par membre' }) });
    await expect
      .poll(() => members.locator('tbody tr').allInnerTexts())
      .toEqual([expect.stringMatching(/^Rasoa\s+120\.000 Ar$/), expect.stringMatching(/^Famille entière\s+3\.000 Ar$/)]);

    const { name, file } = await save('Enregistrer le PDF');
    expect(name).toBe('rapport-budget-2025-03-01-2025-03-31.pdf');
    const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
    expect(text).toMatch(
      /Budget prévu et réel par catégorie\s+Catégorie\s+Prévu\s+Réel\s+Écart\s+Alimentation \(dépassé\)\s+100\.000 Ar\s+120\.000 Ar\s+-20\.000 Ar/,
    );
    expect(text).toMatch(/Dépenses par membre\s+Membre\s+Montant\s+Rasoa\s+120\.000 Ar\s+Famille entière\s+3\.000 Ar/);
  });

  it('with both boxes unticked the PDF holds the list alone', async () => {
    const { page } = app;
    await page.getByLabel('Budget prévu et réel par catégorie').uncheck();
    await page.getByLabel('Dépenses par membre').uncheck();
    await expect.poll(() => page.getByRole('heading', { name: 'Dépenses par membre' }).count()).toBe(0);
    const { file } = await save('Enregistrer le PDF');
    const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
    expect(text).toContain('Taxi-be');
    expect(text).not.toContain('Budget prévu');
    expect(text).not.toContain('Dépenses par membre');
  });
});
