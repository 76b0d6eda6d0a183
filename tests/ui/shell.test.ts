import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { execute, select } from '../../ui/store/gateway';
import { chooseProject, createProject, listProjects, type Project } from '../../ui/shell/projects';
import { startupProjects } from '../../ui/shell/startup';
import { givenStore } from '../support/webHost';

const project = (id: number, archived: number) => ({ id, name: `P${id}`, archived }) as Project;

describe('choice of the current project', () => {
  it.each<[string, Project[], number]>([
    ['the first active one', [project(3, 0), project(1, 0), project(2, 1)], 3],
    ['an active one after archived ones', [project(2, 1), project(5, 0)], 5],
    ['the first of the list when all are archived', [project(4, 1), project(2, 1)], 4],
    ['none on an empty list', [], 0],
  ])('takes %s', (_name, list, chosen) => {
    expect(chooseProject(list)).toBe(chosen);
  });
});

describe('the projects that start-up needs', () => {
  // Each case starts from an empty database of its own.
  let store: Awaited<ReturnType<typeof givenStore>>;
  beforeEach(async () => {
    store = await givenStore();
  });
  afterEach(() => store.dispose());

  it('gives an empty database exactly one default project, even to two windows at once, and a later start nothing more', async () => {
    await Promise.all([startupProjects(), startupProjects()]);
    await startupProjects();
    const rows = await select('SELECT name, description, color, archived FROM projects');
    expect(rows).toEqual([{ name: 'Budget principal', description: 'Budget familial général', color: '#0f766e', archived: 0 }]);
  });

  it('creates a project with trimmed texts and answers its id', async () => {
    const id = await createProject('  avenir ', '  plus tard  ');
    expect(await select('SELECT name, description FROM projects WHERE id = ?', [id])).toEqual([
      { name: 'avenir', description: 'plus tard' },
    ]);
    const other = await createProject('Zèbre');
    expect(await select('SELECT description FROM projects WHERE id = ?', [other])).toEqual([{ description: '' }]);
  });

  it('lists active projects first, each group in French order', async () => {
    await startupProjects();
    await createProject('avenir');
    await createProject('Zèbre');
    const archived = await createProject('Ancien');
    await execute('UPDATE projects SET archived = 1 WHERE id = ?', [archived]);
    await createProject('Budget');
    const names = (await listProjects()).map((row) => `${row.name}${row.archived ? ' (archivé)' : ''}`);
    expect(names).toEqual(['avenir', 'Budget', 'Budget principal', 'Zèbre', 'Ancien (archivé)']);
  });

  it('hands every column of a project row', async () => {
    await startupProjects();
    const [first] = await listProjects();
    expect(Object.keys(first)).toEqual(['id', 'name', 'description', 'color', 'archived', 'created_at']);
    expect(first.created_at).toMatch(/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
  });
});
