// The bank page's two dialogs: a new bank with its first account, and a further account of a bank.
import { useState } from 'preact/hooks';
import { ActionButton, SAVING } from '../shell/ActionButton';
import { Field } from '../shell/Field';
import { hasErrors, withoutErrorsFor, type FieldErrors } from '../shell/fieldErrors';
import { Modal } from '../shell/Modal';
import { RefusalNote } from '../shell/RefusalNote';
import { describeRefusal, showRefusal, type Refusal } from '../shell/refusals';
import { useAction } from '../shell/useAction';
import { checkAccountForm, checkBankForm } from './bankChecks';
import { INSTITUTION_TYPES, addBankAccount, createBankWithAccount, type Bank } from './banks';

/** The account's fields as typed; both dialogs ask for them. */
interface AccountFieldValues {
  accountNumber: string;
  holder: string;
  openingBalance: string;
}

export interface BankForm extends AccountFieldValues {
  name: string;
  institutionType: string;
}

interface AccountForm extends AccountFieldValues {
  bankId: string;
}

export const NEW_BANK: BankForm = { name: '', institutionType: 'bank', accountNumber: '', holder: '', openingBalance: '0' };

function AccountFields({
  form,
  edit,
  errors,
}: {
  form: AccountFieldValues;
  edit: (changes: Partial<AccountFieldValues>) => void;
  errors: FieldErrors;
}) {
  return (
    <>
      <Field label="Numéro de compte" error={errors.accountNumber}>
        <input required value={form.accountNumber} onInput={(e) => edit({ accountNumber: e.currentTarget.value })} />
      </Field>
      <Field label="Titulaire">
        <input value={form.holder} onInput={(e) => edit({ holder: e.currentTarget.value })} />
      </Field>
      <Field label="Solde initial (Ar)" error={errors.openingBalance}>
        <input
          type="text"
          inputMode="numeric"
          value={form.openingBalance}
          onInput={(e) => edit({ openingBalance: e.currentTarget.value })}
        />
      </Field>
    </>
  );
}

export interface BankDialogProps {
  projectId: number;
  /** Whether the project has an account already; the dialog then adds a bank rather than setting up the first one. */
  hasAccount: boolean;
  /** Held by the page: what was typed stays when the dialog is closed and opened again. */
  form: BankForm;
  onFormChange: (changes: Partial<BankForm>) => void;
  close: () => void;
  /** Called once the bank and its account are written, the dialog to be closed. */
  onSaved: () => void;
}

export function BankDialog({ projectId, hasAccount, form, onFormChange, close, onSaved }: BankDialogProps) {
  const [errors, setErrors] = useState<FieldErrors>({});
  const [refusal, setRefusal] = useState<Refusal | null>(null);
  const edit = (changes: Partial<BankForm>) => {
    onFormChange(changes);
    setErrors(withoutErrorsFor(errors, changes));
  };

  const save = useAction(async () => {
    const checked = checkBankForm(form);
    setErrors(checked.errors);
    if (hasErrors(checked.errors)) return;
    setRefusal(null);
    try {
      await createBankWithAccount({
        projectId,
        name: form.name,
        institutionType: form.institutionType,
        accountNumber: form.accountNumber,
        holder: form.holder,
        openingBalance: checked.openingBalance,
      });
    } catch (error) {
      // Nothing was written (neither the bank nor its account); the dialog keeps what was typed
      // and says why, a name already taken included.
      setRefusal(describeRefusal(error));
      return;
    }
    onSaved();
  });

  return (
    <Modal title={hasAccount ? 'Nouvelle banque ou institution' : 'Configurer le premier compte'} close={close}>
      <form
        class="form-grid"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void save.run();
        }}
      >
        <Field label="Nom de la banque / institution" error={errors.name}>
          <input
            required
            placeholder="Ex. BNI, BOA, MVola, OTIV"
            value={form.name}
            onInput={(e) => edit({ name: e.currentTarget.value })}
          />
        </Field>
        <Field label="Type">
          <select value={form.institutionType} onChange={(e) => edit({ institutionType: e.currentTarget.value })}>
            {INSTITUTION_TYPES.map((type) => (
              <option key={type.value} value={type.value}>
                {type.choice}
              </option>
            ))}
          </select>
        </Field>
        <AccountFields form={form} edit={edit} errors={errors} />
        <RefusalNote refusal={refusal} />
        <div class="span-4 right">
          <ActionButton type="submit" busy={save.busy} busyLabel={SAVING}>
            Enregistrer
          </ActionButton>
        </div>
      </form>
    </Modal>
  );
}

export interface AccountDialogProps {
  /** The project's banks, in list order; the first one is chosen when the dialog opens. */
  banks: Bank[];
  close: () => void;
  /** Called once the account is written, the dialog to be closed. */
  onSaved: () => void;
}

export function AccountDialog({ banks, close, onSaved }: AccountDialogProps) {
  const [form, setForm] = useState<AccountForm>(() => ({
    bankId: String(banks[0]?.id ?? ''),
    accountNumber: '',
    holder: '',
    openingBalance: '0',
  }));
  const [errors, setErrors] = useState<FieldErrors>({});
  const edit = (changes: Partial<AccountForm>) => {
    setForm({ ...form, ...changes });
    setErrors(withoutErrorsFor(errors, changes));
  };

  const save = useAction(async () => {
    const checked = checkAccountForm(form);
    setErrors(checked.errors);
    if (hasErrors(checked.errors)) return;
    try {
      await addBankAccount(Number(form.bankId), form.accountNumber, form.holder, checked.openingBalance);
    } catch (error) {
      void showRefusal(error);
      return;
    }
    onSaved();
  });

  return (
    <Modal title="Ajouter un compte" close={close}>
      <form
        class="form-grid"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void save.run();
        }}
      >
        <Field label="Banque" error={errors.bankId}>
          <select required value={form.bankId} onChange={(e) => edit({ bankId: e.currentTarget.value })}>
            {banks.map((bank) => (
              <option key={bank.id} value={String(bank.id)}>
                {bank.name}
              </option>
            ))}
          </select>
        </Field>
        <AccountFields form={form} edit={edit} errors={errors} />
        <div class="span-4 right">
          <ActionButton type="submit" busy={save.busy} busyLabel={SAVING}>
            Ajouter le compte
          </ActionButton>
        </div>
      </form>
    </Modal>
  );
}
