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

/** The list read with the load, or, for an empty database, the list once its first project is made. */
async function withFirstProject(listed: Promise<Project[]>): Promise<Project[]> {
  const list = await listed;
  if (list.length > 0) return list;
  // The list is read after the first project is made, in the same transaction.
  const { read } = await writeThenRead([DEFAULT_PROJECT], listProjects);
  return read;
}

/** Opens the store, gives an empty database its first project, and reads the project list. */
export function startupProjects(): Promise<Project[]> {
  // The list leaves with the load: a household's usual start needs no other call for it.
  return withFirstProject(readWithLoad(listProjects));
}

const REMEMBERED_PROJECT = 'kolvanto.startupProject';
// An empty database's first project, the usual household's only one.
const FIRST_PROJECT = 1;

/**
 * The project the last start-up chose, kept by the web view from one start to the next, else
 * the first project made: start-up reads its dashboard before the list says which it is.
 */
function rememberedProject(): number {
  try {
    const id = Number(globalThis.localStorage?.getItem(REMEMBERED_PROJECT));
    return Number.isSafeInteger(id) && id > 0 ? id : FIRST_PROJECT;
  } catch {
    // Storage refused (a private origin): the guess is only a guess.
    return FIRST_PROJECT;
  }
}

function rememberProject(projectId: number): void {
  try {
    const storage = globalThis.localStorage;
    if (storage && storage.getItem(REMEMBERED_PROJECT) !== String(projectId)) storage.setItem(REMEMBERED_PROJECT, String(projectId));
  } catch {
    // Not kept: the next start guesses again.
  }
}

type LoanFigures = Awaited<ReturnType<typeof loanTotals>>;

/** What the dashboard shows first, for one project, month and range. */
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
let firstSettled: Promise<void> = Promise.resolve();

/**
 * The dashboard's figures, the month's recurring entries to enter and the loan totals of a
 * project, read together (one round trip, one state of the file).
 */
function readScreen(projectId: number, from: string, to: string, month: string): FirstScreen {
  const screen: FirstScreen = { projectId, from, to, month };
  readTogether(() => {
    screen.summary = periodSummary(projectId, from, to);
    screen.recurring = pendingRecurring(projectId, month);
    screen.loans = loanTotals(projectId);
  });
  for (const read of [screen.summary, screen.recurring, screen.loans]) read?.catch(() => {});
  return screen;
}

/**
 * Settles once the first screen's reads have all arrived (or failed, or were never asked for):
 * the shell shows its frame with them rather than drawing it empty first.
 */
export function firstScreenSettled(): Promise<void> {
  return firstSettled;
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
 * answer the same reads. The project list and the first screen of the project start-up is
 * likely to choose leave together right behind the load: a usual start is one round trip. Once
 * the list is in, a wrong guess (that project archived or deleted since, an empty database) is
 * read again for the project start-up does choose.
 */
export function beginStartup(): Promise<Project[]> {
  if (started) return started;
  let guessed: FirstScreen | undefined;
  const listed = readWithLoad(() =>
    readTogether(() => {
      const list = listProjects();
      // Worked out once the load has left.
      const { from, to } = periodRange('month');
      guessed = readScreen(rememberedProject(), from, to, currentMonth());
      return list;
    }),
  );
  started = withFirstProject(listed);
  started.catch(() => {});
  firstSettled = Promise.all([listed, started]).then(
    async ([read, list]) => {
      const projectId = chooseProject(list);
      if (projectId === 0 || !guessed) return;
      rememberProject(projectId);
      // Read before the first project was made, the guess is not the file as it is now.
      const right = read.length > 0 && guessed.projectId === projectId;
      const screen = right ? guessed : readScreen(projectId, guessed.from, guessed.to, guessed.month);
      first = screen;
      await Promise.allSettled([screen.summary, screen.recurring, screen.loans]);
    },
    () => {},
  );
  return started;
}
