import { formatDisplayDate } from '../lib/helpers';
import { isSafetyCopyFailure, restoreWithoutCopyQuestion } from '../shell/safetyCopies';
import { execute, listSafetyCopies, restoreSafetyCopy, type SafetyCopy } from '../store/gateway';

export { listSafetyCopies, type SafetyCopy };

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
  const inWindow = Boolean((page as { webkit?: WebKitMessaging } | undefined)?.webkit?.messageHandlers?.kolvanto);
  return inWindow ? 'Linux / GTK WebKit' : 'Linux / navigateur (édition web)';
}

/** "15/12/2026 19:35": when a safety copy was taken, Madagascar time. */
export function formatCopyDate(takenAt: string): string {
  return `${formatDisplayDate(takenAt.slice(0, 10))} ${takenAt.slice(11, 16)}`;
}

const KILO = 1024;
const MEGA = 1024 * 1024;

/** "512 Ko", "3,4 Mo", "120 Mo". */
export function formatCopySize(bytes: number): string {
  if (bytes < MEGA) return `${Math.max(1, Math.round(bytes / KILO))} Ko`;
  const megabytes = bytes / MEGA;
  return `${megabytes < 100 ? megabytes.toFixed(1).replace('.', ',') : Math.round(megabytes)} Mo`;
}

export function restoreCopyQuestion(copy: SafetyCopy): string {
  return `Restaurer la copie de sécurité du ${formatCopyDate(copy.takenAt)} ? Toutes les données actuelles seront remplacées ; une copie de sécurité en sera faite d’abord.`;
}

/**
 * Replaces the database with a safety copy, all at once, after the host has copied the
 * current content. When that copy cannot be made, `goOnWithout` decides whether to restore
 * anyway. Answers false when nothing was restored because the user chose not to go on.
 */
export async function restoreFromSafetyCopy(name: string, goOnWithout: (question: string) => Promise<boolean>): Promise<boolean> {
  try {
    await restoreSafetyCopy(name);
    return true;
  } catch (error) {
    if (!isSafetyCopyFailure(error)) throw error;
    if (!(await goOnWithout(restoreWithoutCopyQuestion(error)))) return false;
  }
  await restoreSafetyCopy(name, true);
  return true;
}
