import type { ComponentType } from 'preact';
import { DashboardPage } from '../summaries/DashboardPage';
import { MembersPage } from '../ledger/MembersPage';
import { IncomePage } from '../ledger/IncomePage';
import { BudgetsPage } from '../ledger/BudgetsPage';
import { ExpensesPage } from '../ledger/ExpensesPage';
import { BankPage } from '../ledger/BankPage';
import { ReportsPage } from '../summaries/ReportsPage';
import { SettingsPage } from '../ledger/SettingsPage';

export type PageKey = 'dashboard' | 'members' | 'income' | 'budgets' | 'expenses' | 'bank' | 'reports' | 'settings';

export const NAV_PAGES: { key: PageKey; title: string; page: ComponentType<any> }[] = [
  { key: 'dashboard', title: 'Tableau de bord', page: DashboardPage },
  { key: 'members', title: 'Les membres de la famille', page: MembersPage },
  { key: 'income', title: 'Sources de revenus', page: IncomePage },
  { key: 'budgets', title: 'Budgets mensuels', page: BudgetsPage },
  { key: 'expenses', title: 'Dépenses réelles', page: ExpensesPage },
  { key: 'bank', title: 'Épargne à la banque', page: BankPage },
  { key: 'reports', title: 'Rapports & PDF', page: ReportsPage },
  { key: 'settings', title: 'Configuration', page: SettingsPage },
];
