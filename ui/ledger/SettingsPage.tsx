import { useRef, useState } from 'preact/hooks';
import { ActionButton, DELETING, SAVING } from '../shell/ActionButton';
import { askConfirm, askInput, showMessage } from '../shell/dialogs';
import { NAV_PAGES } from '../shell/navPages';
import { announce, announceAfterReload } from '../shell/notices';
import { refusalText, showRefusal } from '../shell/refusals';
import { announceSavedFile } from '../shell/savedFile';
import { NEW_ENTRY_SHORTCUT, PAGE_SHORTCUTS, SHORTCUT_HELP, shortcutText } from '../shell/shortcuts';
import { useAction } from '../shell/useAction';
import { createProject, PROJECT_NAME_MISSING } from '../shell/projects';
import { backupFileName, createBackup, prepareRestore, restoreBackup } from '../summaries/backup';
import { SafetyCopiesPanel } from './SafetyCopiesPanel';
import {
  canDeleteProject,
  currentAfterDelete,
  currentAfterToggle,
  deleteProject,
  LAST_PROJECT_MESSAGE,
  platformName,
  toggleProjectArchived,
  type ProjectEntry,
} from './settings';

export interface SettingsProps {
  projects: ProjectEntry[];
  projectId: number;
  setProjectId: (id: number) => void;
  onChange: () => void;
}

export function SettingsPage({ projects, projectId, setProjectId, onChange }: SettingsProps) {
  const addProject = useAction(async () => {
    const typed = await askInput('Nom du nouveau projet familial', '');
    // Cancelled: nothing to say. Spaces only: said, and nothing is created.
    if (typed === null) return;
    const name = typed.trim();
    if (!name) {
      await showMessage(PROJECT_NAME_MISSING);
      return;
    }
    try {
      setProjectId(await createProject(name, ''));
      announce('Projet créé');
      onChange();
    } catch (error) {
      void showRefusal(error);
    }
  });

  const toggle = useAction(async (project: ProjectEntry) => {
    const shown = projects;
    try {
      await toggleProjectArchived(project.id);
    } catch (error) {
      void showRefusal(error);
      return;
    }
    const next = currentAfterToggle(shown, project.id, projectId);
    if (next !== undefined) setProjectId(next);
    announce(project.archived ? 'Projet réactivé' : 'Projet archivé');
    onChange();
  });

  const remove = useAction(async (project: ProjectEntry) => {
    const shown = projects;
    if (!canDeleteProject(shown)) {
      await showMessage(LAST_PROJECT_MESSAGE);
      return;
    }
    if (!(await askConfirm('Supprimer définitivement ce projet et toutes ses données ?'))) return;
    try {
      await deleteProject(project.id);
    } catch (error) {
      void showRefusal(error, 'delete');
      return;
    }
    const next = currentAfterDelete(shown, project.id);
    if (next !== undefined) setProjectId(next);
    announce('Projet supprimé');
    onChange();
  });

  return (
    <>
      <section class="panel">
        <div class="panel-header">
          <div>
            <h3>Projets familiaux</h3>
            <small class="muted">Chaque projet possède ses propres revenus, budgets, dépenses et banques.</small>
          </div>
          <ActionButton attributes={NEW_ENTRY_SHORTCUT} busy={addProject.busy} busyLabel="Création…" onClick={() => void addProject.run()}>
            + Nouveau projet
          </ActionButton>
        </div>
        <div class="table-wrap">
          <table>
            <thead>
              <tr>
                <th>Nom</th>
                <th>Description</th>
                <th>État</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {projects.map((project) => (
                <tr key={project.id}>
                  <td>
                    <strong>{project.name}</strong>
                  </td>
                  <td>{project.description}</td>
                  <td>{project.archived === 1 ? 'Archivé' : 'Actif'}</td>
                  <td>
                    <ActionButton
                      cls="btn secondary small"
                      busy={toggle.runningFor(project)}
                      disabled={toggle.busy}
                      busyLabel={SAVING}
                      onClick={() => void toggle.run(project)}
                    >
                      {project.archived === 1 ? 'Réactiver' : 'Archiver'}
                    </ActionButton>{' '}
                    <ActionButton
                      cls="btn danger small"
                      busy={remove.runningFor(project)}
                      disabled={remove.busy}
                      busyLabel={DELETING}
                      onClick={() => void remove.run(project)}
                    >
                      Supprimer
                    </ActionButton>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </section>

      <BackupPanel />

      <SafetyCopiesPanel />

      <ShortcutsPanel />

      <section class="panel">
        <h3>Informations</h3>
        <p>
          <strong>Application :</strong> Kolvanto 1.4.0
        </p>
        <p>
          <strong>Plateforme :</strong> {platformName()}
        </p>
        <p>
          <strong>Devise :</strong> Ariary malgache (Ar), montants entiers
        </p>
        <p>
          <strong>Stockage :</strong> véritable base SQLite locale.
        </p>
      </section>
    </>
  );
}

function BackupPanel() {
  const fileInput = useRef<HTMLInputElement>(null);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);

  const save = useAction(async () => {
    try {
      await createBackup();
      announceSavedFile('Sauvegarde enregistrée', backupFileName());
    } catch (error) {
      void showRefusal(error);
    }
  });

  const restore = useAction(async (file: File | undefined) => {
    if (fileInput.current) fileInput.current.value = '';
    if (!file) return;
    // The file is read and checked while the question is on screen; a no drops that work.
    const prepared = prepareRestore(file);
    if (!(await askConfirm('La restauration remplacera toutes les données actuelles. Continuer ?'))) {
      prepared.discard();
      return;
    }
    setProgress({ done: 0, total: 0 });
    try {
      const onProgress = (done: number, total: number) => setProgress({ done, total });
      // A safety copy is made first; when it cannot be, the user decides whether to go on.
      if (!(await restoreBackup(prepared, onProgress, askConfirm))) {
        setProgress(null);
        return;
      }
    } catch (error) {
      setProgress(null);
      await showMessage(`Restauration impossible : ${refusalText(error, 'restore')}`);
      return;
    }
    announceAfterReload('Restauration terminée : les données de la sauvegarde sont chargées.');
    location.reload();
    // The page is going: the button stays busy until it has.
    await new Promise(() => undefined);
  });

  return (
    <section class="panel">
      <h3>Sauvegarde et restauration</h3>
      <p>La sauvegarde contient les projets, membres, revenus, budgets détaillés, dépenses détaillées, banques et mouvements.</p>
      <div class="toolbar">
        <ActionButton busy={save.busy} busyLabel="Sauvegarde en cours…" onClick={() => void save.run()}>
          Créer une sauvegarde
        </ActionButton>
        <ActionButton cls="btn secondary" busy={restore.busy} busyLabel="Restauration…" onClick={() => fileInput.current?.click()}>
          Restaurer une sauvegarde
        </ActionButton>
        <input
          ref={fileInput}
          type="file"
          accept=".json"
          hidden
          aria-label="Fichier de sauvegarde"
          onChange={(event) => void restore.run(event.currentTarget.files?.[0])}
        />
      </div>
      {progress && <RestoreProgress {...progress} />}
    </section>
  );
}

/** Covers the window while a restore runs: nothing else may write meanwhile. */
function RestoreProgress({ done, total }: { done: number; total: number }) {
  const share = total ? Math.round((done / total) * 100) : 0;
  return (
    <div class="modal-backdrop">
      <div class="modal" role="dialog" aria-modal="true" aria-label="Restauration en cours">
        <h2>Restauration en cours…</h2>
        <p class="muted">{total ? `${done} / ${total} lignes` : 'Lecture du fichier…'}</p>
        <div class="progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={share}>
          <span style={{ width: `${share}%` }} />
        </div>
      </div>
    </div>
  );
}

function ShortcutsPanel() {
  return (
    <section class="panel">
      <h3>Raccourcis clavier</h3>
      <dl class="shortcut-list">
        {NAV_PAGES.map((entry) => (
          <Shortcut key={entry.key} keys={shortcutText(PAGE_SHORTCUTS[entry.key])} action={`Page « ${entry.title} »`} />
        ))}
        {SHORTCUT_HELP.map((help) => (
          <Shortcut key={help.keys} keys={help.keys} action={help.action} />
        ))}
      </dl>
    </section>
  );
}

function Shortcut({ keys, action }: { keys: string; action: string }) {
  return (
    <>
      <dt>
        <kbd>{keys}</kbd>
      </dt>
      <dd>{action}</dd>
    </>
  );
}
