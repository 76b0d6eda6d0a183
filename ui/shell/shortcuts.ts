// Keyboard shortcuts of the frequent actions. Alt with a letter: Chromium keeps Alt+D, Alt+E and
// Alt+F (address bar, menu) and on Linux Alt+1…8 (tabs) for itself, so none of those is used.
import type { PageKey } from './navPages';

export const PAGE_SHORTCUTS: Record<PageKey, string> = {
  dashboard: 'T',
  members: 'M',
  income: 'R',
  budgets: 'U',
  expenses: 'P',
  bank: 'B',
  recurring: 'I',
  loans: 'L',
  goals: 'J',
  trends: 'G',
  reports: 'O',
  settings: 'C',
};

export const NEW_ENTRY_KEY = 'N';
export const SEARCH_KEY = 'K';

export function shortcutText(letter: string): string {
  return `Alt+${letter}`;
}

/** Spread on the page's "+ Nouveau …" button. */
export const NEW_ENTRY_SHORTCUT = { 'data-shortcut': 'new', title: `Raccourci : ${shortcutText(NEW_ENTRY_KEY)}` };
/** Spread on the page's search field. */
export const SEARCH_SHORTCUT = { 'data-shortcut': 'search', title: `Raccourci : ${shortcutText(SEARCH_KEY)}` };

/** The letter of Alt+letter, whatever the keyboard layout; null for any other key. */
export function altLetter(event: KeyboardEvent): string | null {
  if (!event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return null;
  const match = /^Key([A-Z])$/.exec(event.code);
  return match ? match[1] : null;
}

/** What Alt+letter does on the current page, shown on the configuration page. */
export const SHORTCUT_HELP: { keys: string; action: string }[] = [
  { keys: shortcutText(NEW_ENTRY_KEY), action: 'Bouton « + Nouveau … » de la page affichée' },
  { keys: shortcutText(SEARCH_KEY), action: 'Champ de recherche de la page affichée' },
  { keys: 'Échap', action: 'Fermer la fenêtre de saisie ouverte' },
  { keys: '← → dans le mois', action: 'Mois précédent ou suivant' },
  { keys: 'Alt+↓ dans une date', action: 'Ouvrir le calendrier' },
  { keys: 'Ctrl++ / Ctrl+− / Ctrl+0', action: 'Agrandir, réduire ou rétablir la taille de la page' },
];
