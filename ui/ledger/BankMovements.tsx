// Placeholder: the movements section of the bank page (deposits and withdrawals).
// The bank page owns the loads (its four lists load together) and hands them down.

export interface BankMovementsProps {
  projectId: number;
  onChange: () => void;
  /** The displayed month (YYYY-MM) and the bank filter (0 = every bank), both held by the bank page. */
  month: string;
  onMonthChange: (month: string) => void;
  bankId: number;
  onBankChange: (bankId: number) => void;
  /** listBanks, listBankAccounts, listBankMovements (month, filter) and listBudgets (month); undefined until arrived. */
  banks?: any[];
  accounts?: any[];
  movements?: any[];
  budgets?: any[];
}

export function BankMovements(_props: BankMovementsProps) {
  return null;
}
