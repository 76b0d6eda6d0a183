import { useState } from 'preact/hooks';
import { announce } from '../shell/notices';
import { NEW_ENTRY_SHORTCUT } from '../shell/shortcuts';
import { EmptyState } from '../shell/EmptyState';
import { Field } from '../shell/Field';
import { Modal } from '../shell/Modal';
import { ActionButton, DELETING, SAVING } from '../shell/ActionButton';
import { askConfirm, showMessage } from '../shell/dialogs';
import { hasErrors } from '../shell/fieldErrors';
import { useFieldForm } from '../shell/useFieldForm';
import type { PageProps } from '../shell/pageProps';
import { showRefusal } from '../shell/refusals';
import { useAction } from '../shell/useAction';
import { useLoad } from '../shell/useLoad';
import { checkMemberForm } from './memberChecks';
import { MEMBER_ROLES, deleteMember, listMembers, saveMember, type FamilyMember } from './members';

interface MemberForm {
  name: string;
  role: string;
  phone: string;
}

const EMPTY_FORM: MemberForm = { name: '', role: 'Membre', phone: '' };

export function MembersPage({ projectId, version, onChange }: PageProps) {
  const { members = [] } = useLoad(() => ({ members: () => listMembers(projectId) }), [projectId], { quiet: true, reloadOn: [version] });
  const [editing, setEditing] = useState<FamilyMember | null>(null);
  const [open, setOpen] = useState(false);
  const { form, errors, setErrors, edit, reset } = useFieldForm<MemberForm>(EMPTY_FORM);

  const startNew = () => {
    setEditing(null);
    reset(EMPTY_FORM);
    setOpen(true);
  };

  const startEdit = (member: FamilyMember) => {
    setEditing(member);
    reset({ name: member.name, role: member.role, phone: member.phone });
    setOpen(true);
  };

  const save = useAction(async () => {
    const checked = checkMemberForm(form);
    setErrors(checked);
    if (hasErrors(checked)) return;
    try {
      await saveMember({ id: editing?.id, projectId, ...form });
    } catch (error) {
      // The dialog stays open with what was typed, and nothing is refreshed.
      void showRefusal(error);
      return;
    }
    setOpen(false);
    announce('Membre enregistré');
    onChange();
  });

  const remove = useAction(async (member: FamilyMember) => {
    if (!(await askConfirm('Supprimer ce membre ? Les dépenses déjà enregistrées seront conservées sans membre associé.'))) return;
    try {
      await deleteMember(member.id);
    } catch {
      void showMessage('Suppression impossible pour ce membre.');
      return;
    }
    announce('Membre supprimé');
    onChange();
  });

  // A relation restored from elsewhere stays selectable, so saving keeps it.
  const roles = MEMBER_ROLES.includes(form.role) ? MEMBER_ROLES : [...MEMBER_ROLES, form.role];

  return (
    <>
      <section class="panel">
        <div class="panel-header">
          <div>
            <h3>Les membres de la famille</h3>
            <small class="muted">Un membre pourra être associé à chaque dépense réelle.</small>
          </div>
          <button type="button" class="btn" {...NEW_ENTRY_SHORTCUT} onClick={startNew}>
            + Nouveau membre
          </button>
        </div>
      </section>
      <section class="panel">
        <div class="table-wrap">
          <table>
            <thead>
              <tr>
                <th>Nom et prénoms</th>
                <th>Lien familial</th>
                <th>Téléphone</th>
                <th></th>
              </tr>
            </thead>
            <tbody>
              {members.length === 0 ? (
                <tr>
                  <td colSpan={4}>
                    <EmptyState text="Aucun membre n’est encore enregistré." />
                  </td>
                </tr>
              ) : (
                members.map((member) => (
                  <tr key={member.id}>
                    <td>
                      <strong>{member.name}</strong>
                    </td>
                    <td>{member.role}</td>
                    <td>{member.phone || '—'}</td>
                    <td>
                      <button type="button" class="btn secondary small" onClick={() => startEdit(member)}>
                        Modifier
                      </button>{' '}
                      <ActionButton
                        cls="btn danger small"
                        busy={remove.runningFor(member)}
                        disabled={remove.busy}
                        busyLabel={DELETING}
                        onClick={() => void remove.run(member)}
                      >
                        Supprimer
                      </ActionButton>
                    </td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
        </div>
      </section>
      {open && (
        <Modal title={editing ? 'Modifier le membre' : 'Nouveau membre'} close={() => setOpen(false)}>
          <form
            class="form-grid"
            noValidate
            onSubmit={(event) => {
              event.preventDefault();
              void save.run();
            }}
          >
            <Field label="Nom et prénoms" cls="span-2" error={errors.name}>
              <input required value={form.name} onInput={(e) => edit({ name: e.currentTarget.value })} />
            </Field>
            <Field label="Lien familial">
              <select value={form.role} onChange={(e) => edit({ role: e.currentTarget.value })}>
                {roles.map((role) => (
                  <option key={role} value={role}>
                    {role}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Téléphone (facultatif)">
              <input value={form.phone} onInput={(e) => edit({ phone: e.currentTarget.value })} />
            </Field>
            <div class="span-4 right">
              <ActionButton type="submit" busy={save.busy} busyLabel={SAVING}>
                Enregistrer
              </ActionButton>
            </div>
          </form>
        </Modal>
      )}
    </>
  );
}
