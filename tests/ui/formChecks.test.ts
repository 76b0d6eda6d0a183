import { describe, expect, it } from 'vitest';
import { AMOUNT_MISSING, AMOUNT_NEGATIVE, AMOUNT_NOT_WHOLE, AMOUNT_TOO_LARGE, DATE_INVALID, DATE_MISSING } from '../../ui/lib/inputChecks';
import { ACCOUNT_NUMBER_MISSING, BANK_NAME_MISSING, BANK_NOT_CHOSEN, checkAccountForm, checkBankForm } from '../../ui/ledger/bankChecks';
import {
  ALERT_UNREADABLE,
  BUDGET_ACCOUNT_MISSING,
  BUDGET_MONTH_MISSING,
  DETAILS_OVER_PLANNED,
  NEW_CATEGORY_MISSING,
  PLANNED_NOT_POSITIVE,
  checkBudgetForm,
  checkBudgetSave,
  chosenCategory,
} from '../../ui/ledger/budgetChecks';
import { OTHER_CATEGORY } from '../../ui/ledger/budgets';
import {
  EXPENSE_ACCOUNT_MISSING,
  EXPENSE_AMOUNT_NOT_POSITIVE,
  EXPENSE_DETAILS_OVER_AMOUNT,
  EXPENSE_LABEL_MISSING,
  EXPENSE_OUTSIDE_MONTH,
  checkExpenseForm,
  checkExpenseSave,
} from '../../ui/ledger/expenseChecks';
import { INCOME_AMOUNT_NOT_POSITIVE, INCOME_LABEL_MISSING, checkIncomeForm, checkIncomeSave } from '../../ui/ledger/incomeChecks';
import { MEMBER_NAME_MISSING, checkMemberForm } from '../../ui/ledger/memberChecks';
import {
  MOVEMENT_ACCOUNT_MISSING,
  MOVEMENT_AMOUNT_NOT_POSITIVE,
  MOVEMENT_DESCRIPTION_MISSING,
  checkMovementForm,
  checkMovementSave,
} from '../../ui/ledger/movementChecks';

describe('the income dialog', () => {
  const filled = { date: '2026-03-05', label: 'Salaire', amount: '1.500.000' };
  it.each([
    { case: 'a filled form', form: filled, errors: {}, amount: 1_500_000 },
    { case: 'a five-digit year', form: { ...filled, date: '20261-01-01' }, errors: { date: DATE_INVALID }, amount: 1_500_000 },
    { case: 'an emptied date', form: { ...filled, date: '' }, errors: { date: DATE_MISSING }, amount: 1_500_000 },
    { case: 'a source of spaces', form: { ...filled, label: '   ' }, errors: { label: INCOME_LABEL_MISSING }, amount: 1_500_000 },
    { case: 'a decimal comma', form: { ...filled, amount: '12,5' }, errors: { amount: AMOUNT_NOT_WHOLE }, amount: 0 },
    { case: 'an exponent', form: { ...filled, amount: '1e21' }, errors: { amount: expect.any(String) }, amount: 0 },
    {
      case: 'everything wrong at once',
      form: { date: '2025-02-30', label: '', amount: '' },
      errors: { date: DATE_INVALID, label: INCOME_LABEL_MISSING, amount: AMOUNT_MISSING },
      amount: 0,
    },
  ])('$case', ({ form, errors, amount }) => {
    expect(checkIncomeForm(form)).toEqual({ errors, amount });
  });

  it.each([
    [0, INCOME_AMOUNT_NOT_POSITIVE],
    [1, null],
    [1_500_000, null],
  ])('an amount of %d is saved or refused', (amount, refusal) => {
    expect(checkIncomeSave(amount)).toBe(refusal);
  });
});

describe('the member dialog', () => {
  it.each([
    ['Rasoa', {}],
    ['', { name: MEMBER_NAME_MISSING }],
    [' \u00a0 ', { name: MEMBER_NAME_MISSING }],
  ])('%j', (name, errors) => {
    expect(checkMemberForm({ name })).toEqual(errors);
  });
});

describe('the bank and account dialogs', () => {
  const bank = { name: 'BNI', accountNumber: '0001', openingBalance: '250 000' };
  it.each([
    { case: 'a filled bank', form: bank, errors: {}, openingBalance: 250_000 },
    { case: 'an empty opening balance', form: { ...bank, openingBalance: '' }, errors: {}, openingBalance: 0 },
    { case: 'a bank name of spaces', form: { ...bank, name: '  ' }, errors: { name: BANK_NAME_MISSING }, openingBalance: 250_000 },
    {
      case: 'no account number',
      form: { ...bank, accountNumber: ' ' },
      errors: { accountNumber: ACCOUNT_NUMBER_MISSING },
      openingBalance: 250_000,
    },
    { case: 'a negative balance', form: { ...bank, openingBalance: '-5' }, errors: { openingBalance: AMOUNT_NEGATIVE }, openingBalance: 0 },
  ])('$case', ({ form, errors, openingBalance }) => {
    expect(checkBankForm(form)).toEqual({ errors, openingBalance });
  });

  const account = { bankId: '3', accountNumber: '7', openingBalance: '1.000' };
  it.each([
    { case: 'a filled account', form: account, errors: {}, openingBalance: 1000 },
    {
      case: 'no bank chosen',
      form: { ...account, bankId: '', openingBalance: '0' },
      errors: { bankId: BANK_NOT_CHOSEN },
      openingBalance: 0,
    },
    {
      case: 'an account number of spaces',
      form: { ...account, accountNumber: '  ' },
      errors: { accountNumber: ACCOUNT_NUMBER_MISSING },
      openingBalance: 1000,
    },
    {
      case: 'a decimal balance',
      form: { ...account, openingBalance: '10,5' },
      errors: { openingBalance: AMOUNT_NOT_WHOLE },
      openingBalance: 0,
    },
  ])('an account: $case', ({ form, errors, openingBalance }) => {
    expect(checkAccountForm(form)).toEqual({ errors, openingBalance });
  });
});

describe('the budget dialog', () => {
  const form = { planned: '300.000', alert: '80', details: [{ amount: '100 000' }, { amount: '' }] };
  it.each([
    { case: 'a filled form', form, month: '2026-12', errors: {}, planned: 300_000, details: [100_000, 0] },
    {
      case: 'the month chooser emptied',
      form,
      month: '',
      errors: { month: BUDGET_MONTH_MISSING },
      planned: 300_000,
      details: [100_000, 0],
    },
    {
      case: 'a huge plan and a decimal line',
      form: { ...form, planned: '99999999999999999', details: [{ amount: '12.5' }] },
      month: '2026-12',
      errors: { planned: AMOUNT_TOO_LARGE, 'detail-0': AMOUNT_NOT_WHOLE },
      planned: 0,
      details: [0],
    },
    {
      case: 'an alert in words',
      form: { ...form, alert: 'huit' },
      month: '2026-12',
      errors: { alert: ALERT_UNREADABLE },
      planned: 300_000,
      details: [100_000, 0],
    },
  ])('$case', ({ form, month, errors, planned, details }) => {
    expect(checkBudgetForm(form, month)).toMatchObject({ errors, planned, details });
  });

  // Once every field reads well, the save asks these in this order and stops at the first message.
  const typed = {
    category: 'Alimentation',
    newCategory: '',
    nature: 'expense',
    accountId: '',
    planned: '300.000',
    alert: '80',
    details: [{ amount: '100 000' }],
  };
  const saveMessage = (budget: typeof typed) => {
    const checked = checkBudgetForm(budget, '2026-12');
    return checkBudgetSave(budget, checked.planned, checked.details);
  };
  it.each([
    { case: 'a chosen category', budget: typed, message: null },
    { case: 'a new category typed', budget: { ...typed, category: OTHER_CATEGORY, newCategory: ' Écolage ' }, message: null },
    {
      case: 'a new category left empty',
      budget: { ...typed, category: OTHER_CATEGORY, newCategory: ' \u00a0 ' },
      message: NEW_CATEGORY_MISSING,
    },
    {
      case: 'an empty new category before a zero plan',
      budget: { ...typed, category: OTHER_CATEGORY, planned: '0' },
      message: NEW_CATEGORY_MISSING,
    },
    { case: 'a zero plan', budget: { ...typed, planned: '0', details: [{ amount: '' }] }, message: PLANNED_NOT_POSITIVE },
    {
      case: 'a zero plan before a missing destination',
      budget: { ...typed, planned: '0', nature: 'saving' },
      message: PLANNED_NOT_POSITIVE,
    },
    { case: 'a saving with a destination', budget: { ...typed, nature: 'saving', accountId: '2' }, message: null },
    { case: 'a saving without destination', budget: { ...typed, nature: 'saving' }, message: BUDGET_ACCOUNT_MISSING },
    {
      case: 'a missing destination before details above the plan',
      budget: { ...typed, nature: 'saving', details: [{ amount: '300.001' }] },
      message: BUDGET_ACCOUNT_MISSING,
    },
    { case: 'a debt without destination', budget: { ...typed, nature: 'debt' }, message: null },
    {
      case: 'details adding up to the plan',
      budget: { ...typed, details: [{ amount: '200.000' }, { amount: '100 000' }, { amount: '' }] },
      message: null,
    },
    {
      case: 'details above the plan',
      budget: { ...typed, details: [{ amount: '200.000' }, { amount: '100 001' }] },
      message: DETAILS_OVER_PLANNED,
    },
  ])('saving $case', ({ budget, message }) => {
    expect(saveMessage(budget)).toBe(message);
  });

  it.each([
    { case: 'a listed category', form: { category: 'Loyer', newCategory: 'ignored' }, category: 'Loyer' },
    { case: '"Autre", trimmed', form: { category: OTHER_CATEGORY, newCategory: '  Écolage ' }, category: 'Écolage' },
  ])('saves under $case', ({ form, category }) => {
    expect(chosenCategory(form)).toBe(category);
  });
});

describe('the expense dialog', () => {
  const form = { date: '2026-12-01', label: 'Riz', amount: '45 000', details: [{ amount: '5.000' }] };
  it.each([
    { case: 'a filled form', form, errors: {}, amount: 45_000, details: [5000] },
    {
      case: 'a label of spaces',
      form: { ...form, label: '  ' },
      errors: { label: EXPENSE_LABEL_MISSING },
      amount: 45_000,
      details: [5000],
    },
    { case: 'a five-digit year', form: { ...form, date: '20261-12-01' }, errors: { date: DATE_INVALID }, amount: 45_000, details: [5000] },
    {
      case: 'a detail of 12,5',
      form: { ...form, details: [{ amount: '1' }, { amount: '12,5' }] },
      errors: { 'detail-1': AMOUNT_NOT_WHOLE },
      amount: 45_000,
      details: [1, 0],
    },
  ])('$case', ({ form, errors, amount, details }) => {
    expect(checkExpenseForm(form)).toEqual({ errors, amount, details });
  });

  // Once every field reads well, the save asks these in this order and stops at the first message.
  const typed = { ...form, nature: 'expense', accountId: '' };
  const saveMessage = (expense: typeof typed) => {
    const checked = checkExpenseForm(expense);
    return checkExpenseSave(expense, checked.amount, checked.details, '2026-12');
  };
  it.each([
    { case: 'a filled expense', expense: typed, message: null },
    { case: 'a zero amount', expense: { ...typed, amount: '0', details: [{ amount: '' }] }, message: EXPENSE_AMOUNT_NOT_POSITIVE },
    {
      case: 'a zero amount before a date of another month',
      expense: { ...typed, amount: '0', date: '2026-11-30' },
      message: EXPENSE_AMOUNT_NOT_POSITIVE,
    },
    { case: 'a date of the month before', expense: { ...typed, date: '2026-11-30' }, message: EXPENSE_OUTSIDE_MONTH },
    { case: 'the same month a year earlier', expense: { ...typed, date: '2025-12-15' }, message: EXPENSE_OUTSIDE_MONTH },
    {
      case: 'another month before a missing account',
      expense: { ...typed, date: '2027-01-01', nature: 'saving' },
      message: EXPENSE_OUTSIDE_MONTH,
    },
    { case: 'a saving into an account', expense: { ...typed, nature: 'saving', accountId: '4' }, message: null },
    { case: 'a saving without account', expense: { ...typed, nature: 'saving' }, message: EXPENSE_ACCOUNT_MISSING },
    {
      case: 'a missing account before details above the amount',
      expense: { ...typed, nature: 'saving', details: [{ amount: '45 001' }] },
      message: EXPENSE_ACCOUNT_MISSING,
    },
    { case: 'a family debt without account', expense: { ...typed, nature: 'family_debt' }, message: null },
    {
      case: 'details adding up to the amount',
      expense: { ...typed, details: [{ amount: '40.000' }, { amount: '5 000' }, { amount: '' }] },
      message: null,
    },
    {
      case: 'details above the amount',
      expense: { ...typed, details: [{ amount: '40.000' }, { amount: '5 001' }] },
      message: EXPENSE_DETAILS_OVER_AMOUNT,
    },
  ])('saving $case', ({ expense, message }) => {
    expect(saveMessage(expense)).toBe(message);
  });
});

describe('the deposit and withdrawal dialog', () => {
  const form = { accountId: '4', date: '2026-12-02', amount: '1 200', description: 'Retrait bancaire' };
  it.each([
    { case: 'a filled form', form, errors: {}, amount: 1200 },
    { case: 'no account chosen', form: { ...form, accountId: '' }, errors: { accountId: MOVEMENT_ACCOUNT_MISSING }, amount: 1200 },
    {
      case: 'a description of spaces',
      form: { ...form, description: ' ' },
      errors: { description: MOVEMENT_DESCRIPTION_MISSING },
      amount: 1200,
    },
    { case: 'a decimal point', form: { ...form, amount: '12.5' }, errors: { amount: AMOUNT_NOT_WHOLE }, amount: 0 },
  ])('$case', ({ form, errors, amount }) => {
    expect(checkMovementForm(form)).toEqual({ errors, amount });
  });

  it.each([
    { case: 'one ariary', amount: '1', message: null },
    { case: 'a zero amount', amount: '0', message: MOVEMENT_AMOUNT_NOT_POSITIVE },
  ])('saving $case', ({ amount, message }) => {
    expect(checkMovementSave(checkMovementForm({ ...form, amount }).amount)).toBe(message);
  });
});
