import type { ComponentChildren } from 'preact';
import { useCallback, useEffect, useLayoutEffect, useState } from 'preact/hooks';
import { KEY_REFUSED } from '../store/gateway';
import { DialogHost, showMessage } from './dialogs';
import { FontWarmUp } from './FontWarmUp';
import { KeyHelp } from './KeyHelp';
import { NAV_PAGES, type PageKey } from './navPages';
import { NoticeHost } from './notices';
import { PageSlot, usePageOpening } from './pageOpening';
import { altLetter, NEW_ENTRY_KEY, PAGE_SHORTCUTS, SEARCH_KEY, shortcutText } from './shortcuts';
import { chooseProject, listProjects, type Project } from './projects';
import { keepDailySafetyCopy } from './safetyCopies';
import { beginStartup, firstScreenSettled, PREPARING_SHOWN_AFTER_MS } from './startup';
import { useLoad } from './useLoad';

function StartupBox({ title, children }: { title: string; children: ComponentChildren }) {
  return (
    <div class="startup-page">
      <div class="startup-box">
        <h1>{title}</h1>
        {children}
      </div>
    </div>
  );
}

const SHOWN_PAGE = '.content .page-slot:not([hidden])';

/** The root screen: start-up, then the frame with the sidebar, the top bar and the current page. */
export function AppShell() {
  const [startupProjects, setStartupProjects] = useState<Project[]>([]);
  const [projectId, setProjectId] = useState(0);
  // The page shown, with the month it was opened on from another page (a month of the trends), if any.
  const { shown, slots, open } = usePageOpening<{ key: PageKey; month?: string }>({ key: 'dashboard' });
  const [menuOpen, setMenuOpen] = useState(false);
  const [refreshVersion, setRefreshVersion] = useState(0);
  const [startupError, setStartupError] = useState('');
  const [ready, setReady] = useState(false);
  const [slowStart, setSlowStart] = useState(false);
  const listKey = `${projectId}:${refreshVersion}`;

  const fail = useCallback((error: unknown) => setStartupError(typeof error === 'string' ? error : String(error)), []);
  const onChange = useCallback(() => setRefreshVersion((version) => version + 1), []);
  const openExpenses = useCallback(
    (month: string) => {
      open({ key: 'expenses', month });
      setMenuOpen(false);
    },
    [open],
  );

  // Layout effects: the database calls leave before the first frame is painted, not after it.
  useLayoutEffect(() => {
    (async () => {
      const list = await beginStartup();
      // The dashboard is drawn once, with all it shows, instead of empty and then again.
      await firstScreenSettled();
      setStartupProjects(list);
      setProjectId(chooseProject(list));
      setReady(true);
    })().catch(fail);
  }, [fail]);

  useEffect(() => {
    if (ready) return;
    const timer = setTimeout(() => setSlowStart(true), PREPARING_SHOWN_AFTER_MS);
    return () => clearTimeout(timer);
  }, [ready]);

  // After the first page has sent its reads and been painted: the copy never holds start-up up.
  useEffect(() => {
    if (ready) void keepDailySafetyCopy(showMessage);
  }, [ready]);

  // The list is read again after each change; it replaces start-up's once it has arrived. The
  // project start-up chose, before any change, is shown with start-up's list, just read.
  const startupListKey = `${chooseProject(startupProjects)}:0`;
  const { listed } = useLoad(
    () => ({
      listed: projectId === 0 || listKey === startupListKey ? undefined : () => listProjects().then((list) => ({ list, key: listKey })),
    }),
    [projectId, listKey, startupListKey],
    { onFailure: fail },
  );
  const projects = listed?.list ?? startupProjects;
  // While the list is re-read after a change, a project just made current (a new one, say)
  // may not be in it yet; the page stays open until the fresh list says otherwise.
  const listReadFor = listed?.key ?? '';

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const letter = altLetter(event);
      // An open dialog keeps the keyboard to itself.
      if (!letter || document.querySelector('.modal-backdrop:not(.menu-shade)')) return;
      const target = NAV_PAGES.find((candidate) => PAGE_SHORTCUTS[candidate.key] === letter);
      if (target) {
        open({ key: target.key });
        setMenuOpen(false);
      } else if (letter === NEW_ENTRY_KEY) {
        document.querySelector<HTMLElement>(`${SHOWN_PAGE} [data-shortcut="new"]`)?.click();
      } else if (letter === SEARCH_KEY) {
        document.querySelector<HTMLElement>(`${SHOWN_PAGE} [data-shortcut="search"]`)?.focus();
      } else {
        return;
      }
      event.preventDefault();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [open]);

  let screen: ComponentChildren;
  if (startupError === KEY_REFUSED) {
    screen = <KeyHelp />;
  } else if (startupError) {
    screen = (
      <StartupBox title="Impossible de démarrer">
        <p class="bad">{startupError}</p>
        <p>Redémarrez l’application et conservez ce message si le problème persiste.</p>
      </StartupBox>
    );
  } else if (!ready) {
    screen = (
      <>
        {slowStart && (
          <StartupBox title="Initialisation…">
            <p>Préparation de la base SQLite hors ligne.</p>
          </StartupBox>
        )}
        <FontWarmUp />
      </>
    );
  } else {
    const entryOf = (key: PageKey) => NAV_PAGES.find((candidate) => candidate.key === key) ?? NAV_PAGES[0];
    const entry = entryOf(shown.key);
    const current = projects.find((project) => project.id === projectId);
    const choosePage = (key: PageKey, month?: string) => {
      open({ key, month });
      setMenuOpen(false);
    };
    const propsOf = (key: PageKey, month?: string) =>
      key === 'settings'
        ? { projects, projectId, setProjectId, onChange }
        : key === 'reports'
          ? { projectId, version: refreshVersion, onChange, projectName: current?.name ?? '' }
          : key === 'trends'
            ? { projectId, version: refreshVersion, onChange, openExpenses }
            : { projectId, version: refreshVersion, onChange, month };

    screen = (
      <div class="app">
        {menuOpen && <div class="modal-backdrop menu-shade" onClick={() => setMenuOpen(false)} />}
        <aside class={menuOpen ? 'sidebar open' : 'sidebar'}>
          <div class="brand">
            <div class="brand-logo" aria-hidden="true">
              Ar
            </div>
            <div>
              <h1>Kolvanto</h1>
              <small>Simple · précis · hors ligne</small>
            </div>
          </div>
          <nav class="nav">
            {NAV_PAGES.map((candidate) => (
              <button
                type="button"
                key={candidate.key}
                class={candidate.key === entry.key ? 'active' : undefined}
                aria-current={candidate.key === entry.key ? 'page' : undefined}
                title={`Raccourci : ${shortcutText(PAGE_SHORTCUTS[candidate.key])}`}
                aria-keyshortcuts={shortcutText(PAGE_SHORTCUTS[candidate.key])}
                onClick={() => choosePage(candidate.key)}
                // A page's file is fetched while the pointer is on its button, before the click.
                onPointerEnter={() => void candidate.page.preload().catch(() => {})}
              >
                {candidate.title}
              </button>
            ))}
          </nav>
        </aside>
        <div class="main">
          <header class="topbar">
            <button type="button" class="mobile-menu" aria-label="Menu" aria-expanded={menuOpen} onClick={() => setMenuOpen(true)}>
              ☰
            </button>
            <h2>{entry.title}</h2>
            <select
              class="project-select"
              aria-label="Projet"
              value={String(projectId)}
              onChange={(event) => setProjectId(Number(event.currentTarget.value))}
            >
              {projects
                .filter((project) => project.archived === 0)
                .map((project) => (
                  <option key={project.id} value={String(project.id)}>
                    {project.name}
                  </option>
                ))}
            </select>
          </header>
          <main class="content">
            {current || (projectId !== 0 && listReadFor !== listKey) ? (
              // Keyed by page: leaving a page drops its own choices; a new project keeps them.
              slots.map(({ target, opening }) => (
                <PageSlot
                  key={target.key}
                  opening={opening}
                  hidden={target !== shown}
                  page={entryOf(target.key).page}
                  props={propsOf(target.key, target.month)}
                />
              ))
            ) : (
              <div class="panel empty">Créez ou réactivez un projet dans Configuration.</div>
            )}
          </main>
        </div>
      </div>
    );
  }

  return (
    <>
      {screen}
      <DialogHost />
      <NoticeHost />
    </>
  );
}
