// A household with something on every page, long texts and large amounts included, for the
// tests that look at how pages are drawn.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { currentMonth } from '../../ui/lib/helpers';
import { givenAccount, givenBudget, givenExpense, givenIncome, givenMember, givenMovement, givenProject } from './household';
import { givenStore } from './webHost';

/** A data folder holding the household; open the application on it. */
export async function givenShowcaseFolder(): Promise<string> {
  const configHome = mkdtempSync(join(tmpdir(), 'kolvanto-showcase-'));
  const store = await givenStore({ configHome });
  const month = currentMonth();
  const day = (n: number) => `${month}-${String(n).padStart(2, '0')}`;
  const projectId = await givenProject('Famille Rakoto', { description: 'Budget de la maison' });
  await givenProject('Projet école', { description: 'Frais de scolarité' });
  const soa = await givenMember({ projectId, name: 'Rasoanirina Voahangy Hanitra', role: 'Parent', phone: '034 11 222 33' });
  await givenMember({ projectId, name: 'Andry', role: 'Enfant' });
  await givenIncome({
    projectId,
    date: day(1),
    amount: 1_850_000,
    label: 'Salaire mensuel de Rakoto (ministère)',
    note: 'Versé sur le compte courant',
  });
  await givenIncome({ projectId, date: day(3), amount: 145_000, label: 'Vente de poulets au marché', sourceType: 'other' });
  const { accountId, bankId } = await givenAccount({
    projectId,
    bankName: 'BNI Madagascar',
    number: '00012 34567 89',
    holder: 'Rakoto',
    opening: 2_500_000,
  });
  await givenAccount({ projectId, bankId, number: '00098 76543 21', opening: 120_000 });
  await givenAccount({ projectId, bankName: 'MVola', number: '034 11 222 33', opening: 45_000 });
  const food = await givenBudget({ projectId, month, category: 'Alimentation', planned: 600_000 });
  const school = await givenBudget({ projectId, month, category: 'Écolage', planned: 250_000 });
  await givenBudget({ projectId, month, category: 'Santé', planned: 100_000 });
  const saving = await givenBudget({
    projectId,
    month,
    category: 'Épargne scolaire',
    nature: 'saving',
    planned: 100_000,
    savingsAccountId: accountId,
  });
  await givenExpense({
    projectId,
    date: day(2),
    amount: 145_000,
    label: 'Riz, huile, légumes et viande pour la semaine',
    budgetId: food,
    memberId: soa,
  });
  await givenExpense({ projectId, date: day(4), amount: 250_000, label: 'Écolage du trimestre', budgetId: school, nature: 'family_debt' });
  await givenExpense({ projectId, date: day(5), amount: 12_500, label: 'Consultation au CSB', memberId: soa });
  // A payment reference copied as it is: one long word, which must not widen the tables.
  await givenExpense({
    projectId,
    date: day(5),
    amount: 38_900,
    label: 'JIRAMA_FACTURE_2026.000458712_ANTANANARIVO_RENIVOHITRA',
    memberId: soa,
  });
  const savingExpense = await givenExpense({
    projectId,
    date: day(6),
    amount: 200_000,
    label: 'Épargne scolaire',
    budgetId: saving,
    nature: 'saving',
    bankAccountId: accountId,
  });
  await givenMovement({
    accountId,
    type: 'deposit',
    amount: 200_000,
    date: day(6),
    description: 'Épargne scolaire',
    linkedExpenseId: savingExpense,
  });
  await givenMovement({
    accountId,
    type: 'withdrawal',
    amount: 1_250_000,
    date: day(7),
    description: 'Retrait pour les travaux de la maison',
  });
  await store.dispose(true);
  return configHome;
}
