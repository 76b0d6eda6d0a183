import { h, type ComponentType } from 'preact';
import { DashboardPage } from '../summaries/DashboardPage';
import { useLoad } from './useLoad';

export type PageKey =
  | 'dashboard'
  | 'members'
  | 'income'
  | 'budgets'
  | 'expenses'
  | 'bank'
  | 'recurring'
  | 'loans'
  | 'goals'
  | 'trends'
  | 'reports'
  | 'settings';

// Each page takes its own props, which the shell hands it; none of them is known here.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type SomePage = ComponentType<any>;

/** A page whose script is its own file, fetched when the page is first opened (or pointed at). */
type LazyPage = SomePage & { preload(): Promise<SomePage> };

/**
 * Only the dashboard is part of the start-up script: the other pages are neither fetched nor
 * compiled before the user asks for one. Until its file has arrived a page draws nothing.
 */
function lazyPage(load: () => Promise<SomePage>): LazyPage {
  let component: SomePage | undefined;
  let loading: Promise<SomePage> | undefined;
  const preload = () => {
    loading ??= load().then(
      (loaded) => (component = loaded),
      (error) => {
        loading = undefined; // the next visit tries again
        throw error;
      },
    );
    return loading;
  };
  function Page(props: Record<string, unknown>) {
    // A file that fails to arrive is said as a refusal; the page is not drawn.
    const { arrived } = useLoad(() => ({ arrived: component ? undefined : preload }), []);
    const shown = component ?? arrived;
    return shown ? h(shown, props) : null;
  }
  return Object.assign(Page, { preload });
}

const eager = (page: SomePage): LazyPage => Object.assign(page, { preload: () => Promise.resolve(page) });

export const NAV_PAGES: { key: PageKey; title: string; page: LazyPage }[] = [
  { key: 'dashboard', title: 'Tableau de bord', page: eager(DashboardPage) },
  { key: 'members', title: 'Les membres de la famille', page: lazyPage(() => import('../ledger/MembersPage').then((m) => m.MembersPage)) },
  { key: 'income', title: 'Sources de revenus', page: lazyPage(() => import('../ledger/IncomePage').then((m) => m.IncomePage)) },
  { key: 'budgets', title: 'Budgets mensuels', page: lazyPage(() => import('../ledger/BudgetsPage').then((m) => m.BudgetsPage)) },
  { key: 'expenses', title: 'Dépenses réelles', page: lazyPage(() => import('../ledger/ExpensesPage').then((m) => m.ExpensesPage)) },
  { key: 'bank', title: 'Épargne à la banque', page: lazyPage(() => import('../ledger/BankPage').then((m) => m.BankPage)) },
  {
    key: 'recurring',
    title: 'Opérations récurrentes',
    page: lazyPage(() => import('../recurring/RecurringPage').then((m) => m.RecurringPage)),
  },
  { key: 'loans', title: 'Prêts et dettes', page: lazyPage(() => import('../loans/LoansPage').then((m) => m.LoansPage)) },
  { key: 'goals', title: 'Objectifs d’épargne', page: lazyPage(() => import('../goals/GoalsPage').then((m) => m.GoalsPage)) },
  { key: 'trends', title: 'Tendances', page: lazyPage(() => import('../trends/TrendsPage').then((m) => m.TrendsPage)) },
  { key: 'reports', title: 'Rapports & PDF', page: lazyPage(() => import('../summaries/ReportsPage').then((m) => m.ReportsPage)) },
  { key: 'settings', title: 'Configuration', page: lazyPage(() => import('../ledger/SettingsPage').then((m) => m.SettingsPage)) },
];
