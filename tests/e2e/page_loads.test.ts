import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execute, httpTransport, setTransport } from '../../ui/store/gateway';
import { formatAriary, todayInMadagascar } from '../../ui/lib/helpers';
import { openApp, type AppSession } from '../support/browser';

describe('pages whose reads fail', () => {
  let app: AppSession;

  beforeAll(async () => {
    app = await openApp();
    const { page, host } = app;
    await page.getByText('Total de l’argent de la famille').waitFor();
    setTransport(httpTransport(host.origin, host.key));
    await execute('INSERT INTO income_sources(project_id,date,label,amount) VALUES(1,?,?,?)', [todayInMadagascar(), 'Salaire', 500000]);
    await page.reload();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('the dashboard keeps its figures and says nothing; another page says the refusal in French', async () => {
    const { page } = app;
    const total = page.locator('.family-total strong');
    await expect.poll(() => total.innerText()).toBe(formatAriary(500000));

    await execute('ALTER TABLE income_sources RENAME TO income_sources_aside');
    try {
      const answered = page.waitForResponse(
        (response) => response.url().endsWith('/__bridge') && (response.request().postData() ?? '').includes('income_sources'),
      );
      await page.getByRole('button', { name: 'Période précédente' }).click();
      await answered;
      await expect.poll(() => total.innerText()).toBe(formatAriary(500000));
    } finally {
      await execute('ALTER TABLE income_sources_aside RENAME TO income_sources');
    }

    // The trends fail on another table, so that their box cannot be taken for the dashboard's.
    await execute('ALTER TABLE family_members RENAME TO family_members_aside');
    try {
      await page.getByRole('button', { name: 'Tendances' }).click();
      const refusal = page.getByRole('alertdialog');
      await expect
        .poll(() => refusal.locator('.dialog-text').innerText())
        .toBe(
          'La base de données a refusé l’opération. Réessayez, et gardez ce message si le problème persiste.\nDétails : (code: 1) no such table: family_members',
        );
      await refusal.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => refusal.count()).toBe(0);
    } finally {
      await execute('ALTER TABLE family_members_aside RENAME TO family_members');
    }
  });
});

describe('a page whose loads follow each other faster than the host answers', () => {
  let app: AppSession;
  const year = Number(todayInMadagascar().slice(0, 4));

  beforeAll(async () => {
    app = await openApp();
    const { page, host } = app;
    await page.getByText('Total de l’argent de la famille').waitFor();
    setTransport(httpTransport(host.origin, host.key));
    // Years of small incomes before any year shown: each year's carry-over adds them all up.
    await execute(
      "INSERT INTO income_sources(project_id,date,label,amount) WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<600000) SELECT 1,'1990-01-01','Ancien revenu',1 FROM n",
    );
    await page.reload();
    await page.getByRole('button', { name: 'Tendances' }).click();
    await page.getByRole('heading', { name: 'Tendances de l’année' }).waitFor();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('stops the superseded reads on the host, shows the last year asked for and no refusal', async () => {
    const { page } = app;
    const firstPoint = page.locator('.trend-point title').first();
    await expect.poll(() => firstPoint.textContent()).toBe(`Solde fin janvier ${year} : 600.000 Ar`);
    const cancels: string[] = [];
    page.on('request', (request) => {
      if ((request.postData() ?? '').includes('"db_cancel"')) cancels.push(request.postData()!);
    });

    // Four steps back, each in its own task, each before the previous year has arrived.
    await page.evaluate(async () => {
      const back = document.querySelector<HTMLButtonElement>('button[aria-label="Année précédente"]')!;
      for (let step = 0; step < 4; step++) {
        back.click();
        await new Promise((done) => setTimeout(done, 0));
      }
    });

    await expect.poll(() => firstPoint.textContent()).toBe(`Solde fin janvier ${year - 4} : 600.000 Ar`);
    expect(await page.locator('strong.year').innerText()).toBe(String(year - 4));
    await expect.poll(() => cancels.length).toBeGreaterThan(0);
    expect(await page.getByRole('alertdialog').count()).toBe(0);
  });
});
