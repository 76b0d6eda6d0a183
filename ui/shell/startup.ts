// The start-up reads: the store's load, the project list and what the dashboard shows first,
// each sent as soon as what it needs is known, without waiting for anything to be drawn.
import { currentMonth } from '../lib/helpers';
import { loanTotals } from '../loans/loans';
import { pendingRecurring, type RecurringEntry } from '../recurring/recurring';
import { periodRange, periodSummary, type PeriodSummary } from '../summaries/dashboard';
import { readTogether, readWithLoad, writeThenRead } from '../store/gateway';
import { chooseProject, DEFAULT_PROJECT, listProjects, type Project } from './projects';

/**
 * A start-up that takes longer than this shows that it is preparing the base. A usual one is
 * over well before: its first frame is then the dashboard, and the window does not spend the
 * start of its life drawing a box that is gone a moment later.
 */
export const PREPARING_SHOWN_AFTER_MS = 400;

/** Opens the store, gives an empty database its first project, and reads the project list. */
export async function startupProjects(): Promise<Project[]> {
  // The list leaves with the load: a household's usual start needs no other call for it.
  const listed = await readWithLoad(listProjects);
  if (listed.length > 0) return listed;
  // The list is read after the first project is made, in the same transaction.
  const { read } = await writeThenRead([DEFAULT_PROJECT], listProjects);
  return read;
}

type LoanFigures = Awaited<ReturnType<typeof loanTotals>>;

/** What the dashboard shows first, read in one round trip for the project start-up chooses. */
interface FirstScreen {
  projectId: number;
  from: string;
  to: string;
  month: string;
  summary?: Promise<PeriodSummary>;
  recurring?: Promise<RecurringEntry[]>;
  loans?: Promise<LoanFigures>;
}

let first: FirstScreen | undefined;

/**
 * The dashboard's figures, the month's recurring entries to enter and the loan totals for the
 * project that start-up will choose, read together as soon as the project list is known: the
 * first screen is drawn once, whole, rather than empty and then piece by piece.
 */
function readFirstScreen(projects: Promise<Project[]>): void {
  // Worked out while the store is loading.
  const { from, to } = periodRange('month');
  const month = currentMonth();
  projects.then(
    (list) => {
      const projectId = chooseProject(list);
      if (projectId === 0) return;
      const screen: FirstScreen = { projectId, from, to, month };
      readTogether(() => {
        screen.summary = periodSummary(projectId, from, to);
        screen.recurring = pendingRecurring(projectId, month);
        screen.loans = loanTotals(projectId);
      });
      for (const read of [screen.summary, screen.recurring, screen.loans]) read?.catch(() => {});
      first = screen;
    },
    () => {},
  );
}

/**
 * Settles once the first screen's reads have all arrived (or failed, or were never asked for):
 * the shell shows its frame with them rather than drawing it empty first.
 */
export async function firstScreenSettled(): Promise<void> {
  const screen = first;
  if (!screen) return;
  await Promise.allSettled([screen.summary, screen.recurring, screen.loans]);
}

/**
 * Hands one of start-up's reads to the first load that asks for it; undefined when it was already
 * asked for, or read for another project or range (the page then reads it itself).
 */
function take<K extends 'summary' | 'recurring' | 'loans'>(key: K, matches: (screen: FirstScreen) => boolean): FirstScreen[K] {
  const screen = first;
  if (!screen) return undefined;
  const read = screen[key];
  // Asked for once: a later load reads afresh, whatever was written since start-up.
  screen[key] = undefined;
  return matches(screen) ? read : undefined;
}

export function takeStartupSummary(projectId: number, from: string, to: string): Promise<PeriodSummary> | undefined {
  return take('summary', (screen) => screen.projectId === projectId && screen.from === from && screen.to === to);
}

export function takeStartupRecurring(projectId: number, month: string): Promise<RecurringEntry[]> | undefined {
  return take('recurring', (screen) => screen.projectId === projectId && screen.month === month);
}

export function takeStartupLoanTotals(projectId: number): Promise<LoanFigures> | undefined {
  return take('loans', (screen) => screen.projectId === projectId);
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
    readFirstScreen(started);
  }
  return started;
}
