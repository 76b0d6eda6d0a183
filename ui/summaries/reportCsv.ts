import { formatDisplayDate, sourceTypeLabel } from '../lib/helpers';
import type { ExportedOperation } from './report';

const SEPARATOR = ';';
const LINE_END = '\r\n';
const BYTE_ORDER_MARK = '\uFEFF';

export const CSV_HEADINGS = ['Date', 'Type', 'Libellé', 'Catégorie ou source', 'Membre', 'Compte', 'Montant'];

/**
 * A typed text that a spreadsheet would take for a formula (= + - @, or a tab or carriage return
 * that some read past) gets an apostrophe in front, so it stays a text. Only typed texts are
 * guarded: dates and amounts are written by the application and stay plain numbers.
 */
export function guardFormula(text: string): string {
  return /^[=+\-@\t\r]/.test(text) ? `'${text}` : text;
}

/** A field as written: quoted, inner quotes doubled, when it holds the separator, a quote or a line end. */
export function csvField(text: string): string {
  return /[;"\r\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

/** The whole file's text: byte-order mark, headings, one line per operation, every line ended by CR LF. */
export function operationsCsv(operations: ExportedOperation[]): string {
  const lines = [CSV_HEADINGS.join(SEPARATOR)];
  for (const operation of operations) {
    const detail = operation.kind === 'Revenu' ? sourceTypeLabel(operation.detail) : operation.detail;
    const typed = [operation.label, detail, operation.member, operation.account].map(guardFormula);
    const fields = [formatDisplayDate(operation.date), operation.kind, ...typed, String(Math.round(operation.amount))];
    lines.push(fields.map(csvField).join(SEPARATOR));
  }
  return BYTE_ORDER_MARK + lines.map((line) => line + LINE_END).join('');
}

/** The name under which the operations of the range are exported. */
export function csvFileName(from: string, to: string): string {
  return `operations-${from}-${to}.csv`;
}
