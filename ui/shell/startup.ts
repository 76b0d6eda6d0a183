// The start-up reads: the store's load, the project list and the dashboard's first figures,
// each sent as soon as what it needs is known, without waiting for anything to be drawn.
import { periodRange, periodSummary, type PeriodSummary } from '../summaries/dashboard';
import { readTogether } from '../store/gateway';
import { chooseProject, ensureDefaultProject, listProjects, type Project } from './projects';

/** Opens the store, gives an empty database its first project, and reads the project list. */
export async function startupProjects(): Promise<Project[]> {
  // The count and the list leave together, and the store answers them before any project
  // can be created, so an empty list means the database was empty and has its project now.
  const created = ensureDefaultProject();
  const list = listProjects();
  list.catch(() => {});
  await created;
  const projects = await list;
  return projects.length ? projects : listProjects();
}

interface PendingSummary {
  projectId: number;
  from: string;
  to: string;
  summary: Promise<PeriodSummary>;
}

let pending: PendingSummary | undefined;

/**
 * The dashboard's figures for the project that start-up will choose, read as soon as the
 * project list is known rather than once the dashboard has been drawn empty.
 */
function readFirstSummary(projects: Promise<Project[]>): void {
  // Worked out while the store is loading.
  const { from, to } = periodRange('month');
  projects.then(
    (list) => {
      const projectId = chooseProject(list);
      if (projectId === 0) return;
      const summary = readTogether(() => periodSummary(projectId, from, to));
      summary.catch(() => {});
      pending = { projectId, from, to, summary };
    },
    () => {},
  );
}

/**
 * Settles once the dashboard's first figures have arrived (or failed, or were never asked
 * for): the shell shows its frame with them rather than drawing it empty first.
 */
export async function firstSummarySettled(): Promise<void> {
  await pending?.summary.catch(() => {});
}

/**
 * Hands the start-up read of the figures to the dashboard's first load, once; undefined when
 * that read was for another project or range (the page then reads them itself).
 */
export function takeStartupSummary(projectId: number, from: string, to: string): Promise<PeriodSummary> | undefined {
  const taken = pending;
  pending = undefined;
  if (!taken || taken.projectId !== projectId || taken.from !== from || taken.to !== to) return undefined;
  return taken.summary;
}

let started: Promise<Project[]> | undefined;

/**
 * Starts the start-up reads once per page life and answers their project list; later calls
 * answer the same reads.
 */
export function beginStartup(): Promise<Project[]> {
  if (!started) {
    started = startupProjects();
    started.catch(() => {});
    readFirstSummary(started);
  }
  return started;
}
