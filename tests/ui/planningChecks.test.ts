import { describe, expect, it } from 'vitest';
import {
  AMOUNT_MISSING,
  AMOUNT_NEGATIVE,
  AMOUNT_NOT_WHOLE,
  AMOUNT_TOO_LARGE,
  AMOUNT_UNREADABLE,
  DATE_INVALID,
  DATE_MISSING,
} from '../../ui/lib/inputChecks';
import {
  AMOUNT_NOT_POSITIVE,
  DUE_BEFORE_LOAN,
  LOAN_PERSON_MISSING,
  belowRepaid,
  checkLoanFields,
  checkRepaymentFields,
} from '../../ui/loans/loanChecks';
import { tooMuch } from '../../ui/loans/loans';
import {
  ACCOUNT_NOT_CHOSEN,
  GOAL_NAME_MISSING,
  SAVING_NOT_CHOSEN,
  TARGET_NOT_POSITIVE,
  checkEntryFields,
  checkGoalFields,
  checkLinkFields,
} from '../../ui/goals/goalChecks';
import { DAY_OUT_OF_RANGE, RECURRING_LABEL_MISSING, checkRecurringFields, readPositiveAmount } from '../../ui/recurring/recurringChecks';

describe('the loan dialog', () => {
  const filled = { person: 'Rakoto', amount: '100.000', date: '2026-03-05', dueDate: '' };
  it.each([
    { case: 'a filled form', form: filled, repaid: 0, errors: {}, amount: 100_000 },
    { case: 'a due date after the loan', form: { ...filled, dueDate: '2026-06-30' }, repaid: 0, errors: {}, amount: 100_000 },
    {
      case: 'a person of spaces',
      form: { ...filled, person: ' \u00a0 ' },
      repaid: 0,
      errors: { person: LOAN_PERSON_MISSING },
      amount: 100_000,
    },
    { case: 'a zero amount', form: { ...filled, amount: '0' }, repaid: 0, errors: { amount: AMOUNT_NOT_POSITIVE }, amount: 0 },
    { case: 'a decimal amount', form: { ...filled, amount: '12,5' }, repaid: 0, errors: { amount: AMOUNT_NOT_WHOLE }, amount: 0 },
    {
      case: 'less than already repaid',
      form: { ...filled, amount: '30 000' },
      repaid: 40_000,
      errors: { amount: belowRepaid(40_000) },
      amount: 30_000,
    },
    {
      case: 'a due date before the loan',
      form: { ...filled, dueDate: '2026-03-04' },
      repaid: 0,
      errors: { dueDate: DUE_BEFORE_LOAN },
      amount: 100_000,
    },
    {
      case: 'a due date that does not exist',
      form: { ...filled, dueDate: '2026-02-30' },
      repaid: 0,
      errors: { dueDate: DATE_INVALID },
      amount: 100_000,
    },
    {
      case: 'an emptied loan date and a due date',
      form: { ...filled, date: '', dueDate: '2026-01-01' },
      repaid: 0,
      errors: { date: DATE_MISSING },
      amount: 100_000,
    },
  ])('$case', ({ form, repaid, errors, amount }) => {
    expect(checkLoanFields(form, repaid)).toEqual({ errors, amount });
  });
});

describe('the repayment dialog', () => {
  it.each([
    { case: 'what remains', form: { date: '2026-03-05', amount: '60.000' }, errors: {}, amount: 60_000 },
    { case: 'more than remains', form: { date: '2026-03-05', amount: '60 001' }, errors: { amount: tooMuch(60_000) }, amount: 60_001 },
    { case: 'nothing', form: { date: '2026-03-05', amount: '0' }, errors: { amount: AMOUNT_NOT_POSITIVE }, amount: 0 },
    { case: 'a sign', form: { date: '2026-03-05', amount: '-5' }, errors: { amount: AMOUNT_NEGATIVE }, amount: 0 },
    { case: 'a five-digit year', form: { date: '20261-03-05', amount: '1' }, errors: { date: DATE_INVALID }, amount: 1 },
  ])('$case', ({ form, errors, amount }) => {
    expect(checkRepaymentFields(form, 60_000)).toEqual({ errors, amount });
  });
});

describe('the goal dialog', () => {
  const filled = { name: 'Moto', target: '1 000 000', date: '' };
  it.each([
    { case: 'a goal without a date', form: filled, errors: {}, target: 1_000_000 },
    { case: 'a goal with a date', form: { ...filled, date: '2027-01-31' }, errors: {}, target: 1_000_000 },
    { case: 'a name of spaces', form: { ...filled, name: '   ' }, errors: { name: GOAL_NAME_MISSING }, target: 1_000_000 },
    { case: 'a zero target', form: { ...filled, target: '0' }, errors: { target: TARGET_NOT_POSITIVE }, target: 0 },
    { case: 'a huge target', form: { ...filled, target: '99999999999999999' }, errors: { target: AMOUNT_TOO_LARGE }, target: 0 },
    { case: 'a date that does not exist', form: { ...filled, date: '2027-02-29' }, errors: { date: DATE_INVALID }, target: 1_000_000 },
  ])('$case', ({ form, errors, target }) => {
    expect(checkGoalFields(form)).toEqual({ errors, target });
  });
});

describe('the saving and payout dialog', () => {
  const filled = { date: '2026-03-05', amount: '30.000', accountId: '4' };
  it.each([
    { case: 'a saving into an account', form: filled, needsAccount: true, errors: {}, amount: 30_000 },
    {
      case: 'a saving without its account',
      form: { ...filled, accountId: '' },
      needsAccount: true,
      errors: { accountId: ACCOUNT_NOT_CHOSEN },
      amount: 30_000,
    },
    { case: 'a payout, which goes to no account', form: { ...filled, accountId: '' }, needsAccount: false, errors: {}, amount: 30_000 },
    { case: 'an empty amount', form: { ...filled, amount: '' }, needsAccount: false, errors: { amount: AMOUNT_MISSING }, amount: 0 },
    { case: 'an emptied date', form: { ...filled, date: '' }, needsAccount: false, errors: { date: DATE_MISSING }, amount: 30_000 },
  ])('$case', ({ form, needsAccount, errors, amount }) => {
    expect(checkEntryFields(form, needsAccount)).toEqual({ errors, amount });
  });

  it('asks which saving to link', () => {
    expect(checkLinkFields({ expenseId: '' })).toEqual({ expenseId: SAVING_NOT_CHOSEN });
    expect(checkLinkFields({ expenseId: '12' })).toEqual({});
  });
});

describe('the recurring dialog', () => {
  const filled = { kind: 'expense' as const, label: 'Loyer', amount: '250.000', day: '5', nature: 'expense', accountId: '' };
  it.each([
    { case: 'a filled form', form: filled, errors: {}, amount: 250_000 },
    { case: 'a label of spaces', form: { ...filled, label: '  ' }, errors: { label: RECURRING_LABEL_MISSING }, amount: 250_000 },
    { case: 'day 40', form: { ...filled, day: '40' }, errors: { day: DAY_OUT_OF_RANGE }, amount: 250_000 },
    { case: 'day 0', form: { ...filled, day: '0' }, errors: { day: DAY_OUT_OF_RANGE }, amount: 250_000 },
    { case: 'an emptied day', form: { ...filled, day: '' }, errors: { day: DAY_OUT_OF_RANGE }, amount: 250_000 },
    {
      case: 'a saving without its account',
      form: { ...filled, nature: 'saving' },
      errors: { accountId: ACCOUNT_NOT_CHOSEN },
      amount: 250_000,
    },
    {
      case: 'an income, which needs no account',
      form: { ...filled, kind: 'income' as const, nature: 'saving' },
      errors: {},
      amount: 250_000,
    },
    { case: 'a zero amount', form: { ...filled, amount: '0' }, errors: { amount: AMOUNT_NOT_POSITIVE }, amount: 0 },
  ])('$case', ({ form, errors, amount }) => {
    expect(checkRecurringFields(form)).toMatchObject({ errors, amount });
  });
});

describe('the amount typed when a template is entered changed', () => {
  it.each([
    ['950.000', { amount: 950_000 }],
    ['950 000 Ar', { amount: 950_000 }],
    ['0', { error: AMOUNT_NOT_POSITIVE }],
    ['', { error: AMOUNT_MISSING }],
    ['9,5', { error: AMOUNT_NOT_WHOLE }],
    ['neuf cent mille', { error: AMOUNT_UNREADABLE }],
  ])('%j', (typed, reading) => {
    expect(readPositiveAmount(typed)).toEqual(reading);
  });
});
