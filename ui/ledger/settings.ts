import { execute } from '../store/gateway';

/** What the configuration page shows of a project. */
export interface ProjectEntry {
  id: number;
  name: string;
  description: string;
  archived: number;
}

export const LAST_PROJECT_MESSAGE = 'Au moins un projet doit être conservé.';

export async function toggleProjectArchived(projectId: number): Promise<void> {
  await execute('UPDATE projects SET archived=1-archived WHERE id=?', [projectId]);
}

/** The database's cascades take the project's rows with it. */
export async function deleteProject(projectId: number): Promise<void> {
  await execute('DELETE FROM projects WHERE id=?', [projectId]);
}

/**
 * The project to make current after archiving or reactivating `toggledId`, read from the list
 * as it was shown before the change; undefined keeps the current project.
 */
export function currentAfterToggle(shown: ProjectEntry[], toggledId: number, currentId: number): number | undefined {
  if (toggledId !== currentId) return undefined;
  return shown.find((project) => project.id !== toggledId && project.archived === 0)?.id;
}

/** The project to make current after deleting `deletedId`, whichever project was current. */
export function currentAfterDelete(shown: ProjectEntry[], deletedId: number): number | undefined {
  return shown.find((project) => project.id !== deletedId)?.id;
}

/** The last project, archived ones counted, is never deleted. */
export function canDeleteProject(shown: ProjectEntry[]): boolean {
  return shown.length > 1;
}

/** "Plateforme :" names the shell that hosts this page: the desktop window or the browser edition. */
export function platformName(page: unknown = globalThis): string {
  const inWindow = Boolean((page as any)?.webkit?.messageHandlers?.kolvanto);
  return inWindow ? 'Linux / GTK WebKit' : 'Linux / navigateur (édition web)';
}
