import { existsSync, mkdirSync, readdirSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { execute, makeDailySafetyCopy, makeSafetyCopy, select } from '../../ui/store/gateway';
import { createProject, listProjects } from '../../ui/shell/projects';
import {
  canDeleteProject,
  currentAfterDelete,
  currentAfterToggle,
  deleteProject,
  formatCopyDate,
  formatCopySize,
  listSafetyCopies,
  platformName,
  restoreCopyQuestion,
  restoreFromSafetyCopy,
  toggleProjectArchived,
  type ProjectEntry,
} from '../../ui/ledger/settings';
import {
  dailyCopyFailedText,
  restoreWithoutCopyQuestion,
  safetyCopyFailedText,
  safetyCopyRestoreRefusal,
} from '../../ui/shell/safetyCopies';
import { backupText, buildBackup, restoreBackup } from '../../ui/summaries/backup';
import { givenStore, windowsHost } from '../support/webHost';

/** A shown list, active projects first: `A1` is active id 1, `a4` archived id 4. */
function shownList(spec: string): ProjectEntry[] {
  return spec.split(' ').map((entry) => ({
    id: Number(entry.slice(1)),
    name: entry,
    description: '',
    archived: entry[0] === entry[0].toLowerCase() ? 1 : 0,
  }));
}

describe('a safety copy the host refuses to restore', () => {
  it.each([
    ['no safety copy is named budget_familial-2026-12-01-080000.db', 'Cette copie de sécurité n’existe plus'],
    ['the safety copy budget_familial-2026-12-01-080000.db is damaged: *** in database main ***', 'Cette copie de sécurité est endommagée'],
    ["the safety copy budget_familial-2026-12-01-080000.db holds no household's data", 'Ce fichier ne contient pas les données d’un foyer'],
    ['a transaction is under way; restore once it has ended', 'Une autre opération est en cours'],
  ])('words %j in French and keeps it as details', (hostText, sentence) => {
    const text = safetyCopyRestoreRefusal(hostText);
    expect(text?.startsWith(sentence)).toBe(true);
    expect(text).toContain(`\nDétails : ${hostText}`);
  });

  it('leaves any other text to the common wording', () => {
    expect(safetyCopyRestoreRefusal('error returned from database: (code: 13) database or disk is full')).toBeNull();
  });
});

describe('the current project after a change', () => {
  it.each<[string, string, number, number, number | undefined]>([
    ['archiving the current project while another is active', 'A1 A2 a3', 1, 1, 2],
    ['archiving the only active project keeps it current', 'A1 a2 a3', 1, 1, undefined],
    ['reactivating the current archived project moves to the first other active one', 'A2 A3 a1', 1, 1, 2],
    ['reactivating the current project when no other is active keeps it', 'a1 a2', 1, 1, undefined],
    ['archiving another project leaves the current one', 'A1 A2', 2, 1, undefined],
    ['reactivating another project leaves the current one', 'A1 a2', 2, 1, undefined],
  ])('%s', (_case, list, toggled, current, next) => {
    expect(currentAfterToggle(shownList(list), toggled, current)).toBe(next);
  });

  it.each<[string, string, number, number | undefined]>([
    ['deleting the current project moves to the first other one', 'A1 A2 a3', 1, 2],
    ['deleting another project also moves to the first other one', 'A1 A2 a3', 2, 1],
    ['deleting the only active project leaves the first archived one', 'A1 a2 a3', 1, 2],
    ['deleting an archived project moves to the first active one', 'A5 a2', 2, 5],
  ])('%s', (_case, list, deleted, next) => {
    expect(currentAfterDelete(shownList(list), deleted)).toBe(next);
  });

  it.each<[string, boolean]>([
    ['A1', false],
    ['a1', false],
    ['A1 a2', true],
    ['A1 A2 A3', true],
  ])('list %s may lose a project: %s', (list, allowed) => {
    expect(canDeleteProject(shownList(list))).toBe(allowed);
  });
  it('an empty list may lose nothing', () => {
    expect(canDeleteProject([])).toBe(false);
  });
});

describe('platformName', () => {
  it.each<[string, unknown, string]>([
    ['the desktop window', { webkit: { messageHandlers: { kolvanto: { postMessage() {} } } } }, 'Linux / GTK WebKit'],
    ['a browser with another WebKit handler', { webkit: { messageHandlers: {} } }, 'Linux / navigateur (édition web)'],
    ['a plain browser', {}, 'Linux / navigateur (édition web)'],
  ])('in %s', (_case, page, name) => {
    expect(platformName(page)).toBe(name);
  });
});

describe('project operations on a real store', () => {
  // Each case has a database of its own: a deletion's counts see no other case's rows.
  let store: Awaited<ReturnType<typeof givenStore>>;
  beforeEach(async () => {
    store = await givenStore();
  });
  afterEach(async () => {
    await store?.dispose();
  });

  const countRows = async (table: string, where: string, projectId: number) =>
    (await select<{ count: number }>(`SELECT COUNT(*) count FROM ${table} WHERE ${where}`, [projectId]))[0].count;

  it('archiving twice makes a project active again; the list puts archived projects last', async () => {
    const first = await createProject('  Alpha  ');
    const second = await createProject('Beta');
    await toggleProjectArchived(first);
    let list = await listProjects();
    expect(list.filter((p) => [first, second].includes(p.id)).map((p) => [p.name, p.archived])).toEqual([
      ['Beta', 0],
      ['Alpha', 1],
    ]);
    await toggleProjectArchived(first);
    list = await listProjects();
    expect(list.find((p) => p.id === first)).toMatchObject({ name: 'Alpha', archived: 0 });
  });

  it('deleting a project takes all of its rows and nothing of another project', async () => {
    const doomed = await createProject('À supprimer');
    const kept = await createProject('Gardé');
    for (const projectId of [doomed, kept]) {
      const memberId = (await execute('INSERT INTO family_members(project_id,name) VALUES(?,?)', [projectId, 'Soa'])).lastInsertId;
      const bankId = (await execute('INSERT INTO banks(project_id,name) VALUES(?,?)', [projectId, 'BOA'])).lastInsertId;
      const accountId = (await execute('INSERT INTO bank_accounts(bank_id,account_number) VALUES(?,?)', [bankId, '1'])).lastInsertId;
      const budgetId = (
        await execute('INSERT INTO budget_items(project_id,month,category,planned_amount,savings_account_id) VALUES(?,?,?,?,?)', [
          projectId,
          '2025-03',
          'Épargne',
          1000,
          accountId,
        ])
      ).lastInsertId;
      await execute('INSERT INTO budget_details(budget_id,label) VALUES(?,?)', [budgetId, 'x']);
      const expenseId = (
        await execute(
          "INSERT INTO actual_expenses(project_id,date,budget_id,nature,label,amount,bank_account_id,member_id) VALUES(?,?,?,'saving',?,?,?,?)",
          [projectId, '2025-03-02', budgetId, 'Épargne', 500, accountId, memberId],
        )
      ).lastInsertId;
      await execute('INSERT INTO expense_details(expense_id,label,amount) VALUES(?,?,?)', [expenseId, 'x', 500]);
      await execute("INSERT INTO bank_transactions(bank_account_id,date,type,amount,linked_expense_id) VALUES(?,?,'deposit',?,?)", [
        accountId,
        '2025-03-02',
        500,
        expenseId,
      ]);
      await execute('INSERT INTO custom_budget_categories(project_id,name) VALUES(?,?)', [projectId, 'Épargne']);
      await execute('INSERT INTO income_sources(project_id,date,label,amount) VALUES(?,?,?,?)', [projectId, '2025-03-01', 'Salaire', 800]);
    }

    await deleteProject(doomed);

    const left = async (projectId: number) => [
      await countRows('projects', 'id=?', projectId),
      await countRows('family_members', 'project_id=?', projectId),
      await countRows('banks', 'project_id=?', projectId),
      await countRows('bank_accounts', 'bank_id IN (SELECT id FROM banks WHERE project_id=?)', projectId),
      await countRows('income_sources', 'project_id=?', projectId),
      await countRows('budget_items', 'project_id=?', projectId),
      await countRows('actual_expenses', 'project_id=?', projectId),
      await countRows('custom_budget_categories', 'project_id=?', projectId),
    ];
    expect(await left(doomed)).toEqual([0, 0, 0, 0, 0, 0, 0, 0]);
    expect(await left(kept)).toEqual([1, 1, 1, 1, 1, 1, 1, 1]);
    expect(await select('SELECT COUNT(*) count FROM bank_transactions')).toEqual([{ count: 1 }]);
    expect(await select('SELECT COUNT(*) count FROM budget_details')).toEqual([{ count: 1 }]);
    expect(await select('SELECT COUNT(*) count FROM expense_details')).toEqual([{ count: 1 }]);
  });

  it('a project whose account holds a movement of its own is refused whole', async () => {
    const projectId = await createProject('Avec mouvement libre');
    const bankId = (await execute('INSERT INTO banks(project_id,name) VALUES(?,?)', [projectId, 'BNI'])).lastInsertId;
    const accountId = (await execute('INSERT INTO bank_accounts(bank_id,account_number) VALUES(?,?)', [bankId, '9'])).lastInsertId;
    await execute("INSERT INTO bank_transactions(bank_account_id,date,type,amount) VALUES(?,?,'deposit',?)", [
      accountId,
      '2025-03-01',
      100,
    ]);
    await execute('INSERT INTO income_sources(project_id,date,label,amount) VALUES(?,?,?,?)', [projectId, '2025-03-01', 'Salaire', 800]);

    const failure = await deleteProject(projectId).then(
      () => 'deleted',
      (error) => String(error),
    );

    expect(failure).toMatch(/^error returned from database: \(code: 787\) FOREIGN KEY constraint failed/);
    expect(await countRows('projects', 'id=?', projectId)).toBe(1);
    expect(await countRows('income_sources', 'project_id=?', projectId)).toBe(1);
    expect(await countRows('banks', 'project_id=?', projectId)).toBe(1);
  });
});

describe('how safety copies are shown', () => {
  it.each<[number, string]>([
    [100, '1 Ko'],
    [4096, '4 Ko'],
    [524_288, '512 Ko'],
    [1_048_575, '1024 Ko'],
    [1_048_576, '1,0 Mo'],
    [3_565_158, '3,4 Mo'],
    [125_829_120, '120 Mo'],
  ])('%i bytes read %s', (bytes, shown) => {
    expect(formatCopySize(bytes)).toBe(shown);
  });

  it('dates read as the household reads them, Madagascar time', () => {
    expect(formatCopyDate('2026-12-16T00:35:12')).toBe('16/12/2026 00:35');
    expect(restoreCopyQuestion({ name: 'x', takenAt: '2026-12-16T00:35:12', size: 1 })).toBe(
      'Restaurer la copie de sécurité du 16/12/2026 00:35 ? Toutes les données actuelles seront remplacées ; une copie de sécurité en sera faite d’abord.',
    );
  });

  it.each<[string, string]>([
    ['safety copy failed: error returned from database: (code: 13) database or disk is full', 'le disque est plein'],
    ['safety copy failed: cannot create /x/sauvegardes/b.db.part: No space left on device', 'le disque est plein'],
    [
      'safety copy failed: cannot create the folder /x/sauvegardes: Read-only file system',
      'le dossier des copies de sécurité n’accepte pas d’écriture',
    ],
    ['safety copy failed: cannot create /x/b.db.part: Permission denied', 'le dossier des copies de sécurité n’accepte pas d’écriture'],
    ['safety copy failed: /x/sauvegardes is not a folder', '/x/sauvegardes is not a folder'],
  ])('%s is told in French', (host, cause) => {
    expect(safetyCopyFailedText(host)).toBe(`La copie de sécurité n’a pas pu être faite : ${cause}.`);
    expect(restoreWithoutCopyQuestion(host)).toBe(
      `La copie de sécurité n’a pas pu être faite : ${cause}. Restaurer quand même, sans copie de sécurité ?`,
    );
    expect(dailyCopyFailedText(host)).toContain(`: ${cause}. Vos données ne sont pas touchées`);
  });
});

describe('safety copies on a real store', () => {
  let store: Awaited<ReturnType<typeof givenStore>>;
  let folder = '';
  // Each case has a store of its own: the day's copy and the copies folder are its own too.
  beforeEach(async () => {
    store = await givenStore();
    folder = join(store.host.configHome, 'mg.kolvanto.Kolvanto', 'sauvegardes');
  });
  afterEach(async () => {
    await store?.dispose();
  });

  const projectNames = async () => (await select<{ name: string }>('SELECT name FROM projects ORDER BY id')).map((row) => row.name);
  const never = async () => {
    throw new Error('nothing should have been asked');
  };

  it('makes the day’s copy once, private, and lists copies newest first', async () => {
    await createProject('Famille Rabe');
    const daily = await makeDailySafetyCopy();
    expect(daily?.name).toMatch(/^budget_familial-\d{4}-\d{2}-\d{2}-\d{6}\.db$/);
    expect(await makeDailySafetyCopy()).toBeNull();
    const second = await makeSafetyCopy();
    const listed = await listSafetyCopies();
    expect(listed.map((copy) => copy.name)).toEqual([second.name, daily!.name]);
    expect(listed[1].size).toBe(statSync(join(folder, daily!.name)).size);
    if (!windowsHost) {
      expect(statSync(folder).mode & 0o777).toBe(0o700);
      expect(statSync(join(folder, daily!.name)).mode & 0o777).toBe(0o600);
    }
  });

  it('restoring a copy gives back its content and keeps what it replaced as the newest copy', async () => {
    const copy = await makeSafetyCopy();
    const before = await projectNames();
    await createProject('Ajouté après la copie');

    expect(await restoreFromSafetyCopy(copy.name, never)).toBe(true);

    expect(await projectNames()).toEqual(before);
    const [newest] = await listSafetyCopies();
    expect(newest.name).not.toBe(copy.name);
    expect(await restoreFromSafetyCopy(newest.name, never)).toBe(true);
    expect(await projectNames()).toEqual([...before, 'Ajouté après la copie']);
  });

  it.each(['../budget_familial.db', 'budget_familial.db', '/etc/passwd', 'budget_familial-2026-12-15-193512.db.part'])(
    'refuses %s as a copy’s name and changes nothing',
    async (name) => {
      const before = await projectNames();
      const failure = await restoreFromSafetyCopy(name, never).then(
        () => 'restored',
        (error) => String(error),
      );
      expect(failure).toBe(`not the name of a safety copy: ${name}`);
      expect(await projectNames()).toEqual(before);
    },
  );

  it('a backup file’s restore keeps a safety copy of what it replaces', async () => {
    const { text } = await buildBackup();
    await createProject('Remplacé par la restauration');
    const expected = (await projectNames()).slice(0, -1);
    const copiesBefore = existsSync(folder) ? readdirSync(folder).length : 0;

    expect(await restoreBackup(new TextEncoder().encode(text), undefined, never)).toBe(true);

    expect(await projectNames()).toEqual(expected);
    expect(readdirSync(folder).length).toBe(Math.min(10, copiesBefore + 1));
    const [newest] = await listSafetyCopies();
    expect(await restoreFromSafetyCopy(newest.name, never)).toBe(true);
    expect(await projectNames()).toEqual([...expected, 'Remplacé par la restauration']);
  });

  it('a copy that cannot be made lets the user stop a backup’s restore, or go on without it', async () => {
    // A file in the way of the copies folder: no copy can be made.
    const aside = `${folder}-aside`;
    mkdirSync(folder, { recursive: true });
    renameSync(folder, aside);
    writeFileSync(folder, 'pas un dossier');
    try {
      await createProject('Encore là');
      const asked: string[] = [];
      const answer = (yes: boolean) => async (question: string) => (asked.push(question), yes);
      const emptied = new TextEncoder().encode(backupText({ application: 'Kolvanto', version: 3, exportedAt: '', data: {} }));
      // The host names the folder as its system writes paths.
      const hostFolder = windowsHost ? `Z:${folder.replaceAll('/', '\\')}` : folder;
      const failed = `La copie de sécurité n’a pas pu être faite : ${hostFolder} is not a folder.`;

      expect(await restoreBackup(emptied, undefined, answer(false))).toBe(false);
      expect(await projectNames()).toContain('Encore là');
      expect(asked).toEqual([`${failed} Restaurer quand même, sans copie de sécurité ?`]);
      // Nobody to ask: the restore does not go on.
      await expect(restoreBackup(emptied)).rejects.toBe(failed);
      expect(await projectNames()).toContain('Encore là');

      expect(await restoreBackup(emptied, undefined, answer(true))).toBe(true);
      expect(await projectNames()).toEqual([]);
    } finally {
      rmSync(folder, { force: true });
      renameSync(aside, folder);
    }
  });
});
