import { guardName } from '../lib/inputChecks';
import { execute, select, type Row, type Statement } from '../store/gateway';
import { frenchCompare } from '../lib/search';

/** A row of `projects`, every column. */
export interface Project extends Row {
  id: number;
  name: string;
  description: string;
  color: string;
  archived: number;
  created_at: string;
}

/** Active projects first, then archived ones, each group by name in French order. */
export async function listProjects(): Promise<Project[]> {
  const rows = await select<Project>('SELECT * FROM projects ORDER BY archived,name');
  return rows.sort((a, b) => a.archived - b.archived || frenchCompare(a.name, b.name));
}

export const PROJECT_NAME_MISSING = 'Saisissez le nom du projet.';

export async function createProject(name: string, description = ''): Promise<number> {
  guardName(name, PROJECT_NAME_MISSING);
  const { lastInsertId } = await execute('INSERT INTO projects(name,description) VALUES(?,?)', [name.trim(), description.trim()]);
  return lastInsertId;
}

/**
 * Gives an empty database its first project. One statement, so that two windows opening an
 * empty file at once make one project, not two.
 */
export const DEFAULT_PROJECT: Statement = {
  query: 'INSERT INTO projects(name,description) SELECT ?,? WHERE NOT EXISTS (SELECT 1 FROM projects)',
  values: ['Budget principal', 'Budget familial général'],
};

/** The first active project, else the first of the list, else none (0). */
export function chooseProject(projects: Project[]): number {
  const active = projects.find((project) => project.archived === 0);
  return (active ?? projects[0])?.id ?? 0;
}
