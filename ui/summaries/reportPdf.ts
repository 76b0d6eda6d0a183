import { formatAriary, formatDisplayDate } from '../lib/helpers';
import type { PeriodTotals } from './dashboard';
import type { PeriodOperation, ReportSections } from './report';

export type PdfFont = 'normal' | 'bold';

/** One text of the report: position in millimetres from the top-left corner, y on the baseline. */
export interface PdfText {
  text: string;
  font: PdfFont;
  size: number;
  x: number;
  y: number;
  align: 'left' | 'right';
}

// Advance widths (1/1000 em) of Helvetica and Helvetica-Bold for the WinAnsiEncoding codes 32 to 255,
// as the standard font metrics give them; 0 marks the five codes the encoding leaves empty.
// prettier-ignore
const WIDTHS: Record<PdfFont, number[]> = {
  normal: [
    278,278,355,556,556,889,667,191,333,333,389,584,278,333,278,278,556,556,556,556,556,556,556,556,556,556,278,278,584,584,584,556,
    1015,667,667,722,722,667,611,778,722,278,500,667,556,833,722,778,667,778,722,667,611,722,667,944,667,667,611,278,278,278,469,556,
    333,556,556,500,556,556,278,556,556,222,222,500,222,833,556,556,556,556,333,500,278,556,500,722,500,500,500,334,260,334,584,0,
    556,0,222,556,333,1000,556,556,333,1000,667,333,1000,0,611,0,0,222,222,333,333,350,556,1000,333,1000,500,333,944,0,500,667,
    278,333,556,556,556,556,260,556,333,737,370,556,584,333,737,333,400,584,333,333,333,556,537,278,333,333,365,556,834,834,834,611,
    667,667,667,667,667,667,1000,722,667,667,667,667,278,278,278,278,722,722,778,778,778,778,778,584,778,722,722,722,722,667,667,611,
    556,556,556,556,556,556,889,500,556,556,556,556,278,278,278,278,556,556,556,556,556,556,556,584,611,556,556,556,556,500,556,500,
  ],
  bold: [
    278,333,474,556,556,889,722,238,333,333,389,584,278,333,278,278,556,556,556,556,556,556,556,556,556,556,333,333,584,584,584,611,
    975,722,722,722,722,667,611,778,722,278,556,722,611,833,722,778,667,778,722,667,611,722,667,944,667,667,611,333,278,333,584,556,
    333,556,611,556,611,556,333,611,611,278,278,556,278,889,611,611,611,611,389,556,333,611,556,778,556,556,500,389,280,389,584,0,
    556,0,278,556,500,1000,556,556,333,1000,667,333,1000,0,611,0,0,278,278,500,500,350,556,1000,333,1000,556,333,944,0,500,667,
    278,333,556,556,556,556,280,556,333,737,370,556,584,333,737,333,400,584,333,333,333,611,556,278,333,333,365,556,834,834,834,611,
    722,722,722,722,722,722,1000,722,667,667,667,667,278,278,278,278,722,722,778,778,778,778,778,584,778,722,722,722,722,667,667,611,
    556,556,556,556,556,556,889,556,556,556,556,556,278,278,278,278,611,611,611,611,611,611,611,584,611,611,611,611,611,556,611,556,
  ],
};

// The characters that WinAnsiEncoding places at 0x80-0x9F, by code.
const WIN_ANSI_HIGH: Record<number, number> = {
  0x20ac: 0x80,
  0x201a: 0x82,
  0x0192: 0x83,
  0x201e: 0x84,
  0x2026: 0x85,
  0x2020: 0x86,
  0x2021: 0x87,
  0x02c6: 0x88,
  0x2030: 0x89,
  0x0160: 0x8a,
  0x2039: 0x8b,
  0x0152: 0x8c,
  0x017d: 0x8e,
  0x2018: 0x91,
  0x2019: 0x92,
  0x201c: 0x93,
  0x201d: 0x94,
  0x2022: 0x95,
  0x2013: 0x96,
  0x2014: 0x97,
  0x02dc: 0x98,
  0x2122: 0x99,
  0x0161: 0x9a,
  0x203a: 0x9b,
  0x0153: 0x9c,
  0x017e: 0x9e,
  0x0178: 0x9f,
};

/** The WinAnsiEncoding code of a character, or undefined when the standard fonts have no glyph for it. */
function winAnsiCode(codePoint: number): number | undefined {
  if ((codePoint >= 0x20 && codePoint <= 0x7e) || (codePoint >= 0xa0 && codePoint <= 0xff)) return codePoint;
  return WIN_ANSI_HIGH[codePoint];
}

/** The text as the standard fonts can print it: every character they cannot show becomes "?". */
export function toWinAnsiText(text: string): string {
  let result = '';
  // Composed first, so that an "e" typed with a separate accent still prints as "é".
  for (const char of text.normalize('NFC')) result += winAnsiCode(char.codePointAt(0)!) === undefined ? '?' : char;
  return result;
}

const MM_PER_PT = 25.4 / 72;

/** Width in millimetres of a printable text at the given size, without kerning. */
export function textWidthMm(text: string, font: PdfFont, size: number): number {
  let units = 0;
  for (const char of text) units += WIDTHS[font][(winAnsiCode(char.codePointAt(0)!) ?? 0x3f) - 32];
  return (units / 1000) * size * MM_PER_PT;
}

const FIRST_LINE_STEP = 7;
const PAGE_BOTTOM = 280;
const PAGE_TOP = 18;
const LABEL_LENGTH = 44;
const SECTION_GAP = 14;

/** The report laid out page by page, texts in drawing order. */
export function layoutReport(
  projectName: string,
  from: string,
  to: string,
  summary: PeriodTotals,
  operations: PeriodOperation[],
  sections: ReportSections = {},
): PdfText[][] {
  const text = (value: string, font: PdfFont, size: number, x: number, y: number, align: 'left' | 'right' = 'left'): PdfText => ({
    text: toWinAnsiText(value),
    font,
    size,
    x,
    y,
    align,
  });
  const first: PdfText[] = [
    text('RAPPORT DE BUDGET FAMILIAL', 'bold', 18, 14, 18),
    text(projectName, 'normal', 11, 14, 27),
    text(`Période : ${formatDisplayDate(from)} au ${formatDisplayDate(to)}`, 'normal', 11, 14, 34),
    text(`Sources de revenus : ${formatAriary(summary.income)}`, 'normal', 11, 14, 45),
    text(`Dépenses réelles : ${formatAriary(summary.expense)}`, 'normal', 11, 14, 52),
    text(`Argent disponible cumulé : ${formatAriary(summary.cashBalance)}`, 'normal', 11, 14, 59),
    text(`Solde final des banques : ${formatAriary(summary.bankBalance)}`, 'normal', 11, 14, 66),
    text(`Total de l'argent de la famille : ${formatAriary(summary.totalFamily)}`, 'normal', 11, 14, 73),
    text('Date', 'bold', 11, 14, 79),
    text('Libellé', 'bold', 11, 42, 79),
    text('Nature', 'bold', 11, 132, 79),
    text('Montant', 'bold', 11, 196, 79, 'right'),
  ];
  const pages = [first];
  let page = first;
  let y = 79;
  for (const operation of operations) {
    y += FIRST_LINE_STEP;
    if (y > PAGE_BOTTOM) {
      page = [];
      pages.push(page);
      y = PAGE_TOP;
    }
    page.push(
      text(formatDisplayDate(operation.date), 'normal', 11, 14, y),
      text(Array.from(operation.label).slice(0, LABEL_LENGTH).join(''), 'normal', 11, 42, y),
      text(operation.kind, 'normal', 11, 132, y),
      text(formatAriary(operation.amount), 'normal', 11, 196, y, 'right'),
    );
  }

  // The optional sections follow the list, each opened by its heading and column names,
  // which never stand alone at the foot of a page.
  const nextLine = (step: number, keepWithNext = 0) => {
    y += step;
    if (y + keepWithNext > PAGE_BOTTOM) {
      page = [];
      pages.push(page);
      y = PAGE_TOP;
    }
  };
  const section = (heading: string, columns: [string, number, 'left' | 'right'][]) => {
    nextLine(SECTION_GAP, 2 * FIRST_LINE_STEP);
    page.push(text(heading, 'bold', 13, 14, y));
    nextLine(FIRST_LINE_STEP, FIRST_LINE_STEP);
    for (const [name, x, align] of columns) page.push(text(name, 'bold', 11, x, y, align));
  };
  if (sections.budgets) {
    section('Budget prévu et réel par catégorie', [
      ['Catégorie', 14, 'left'],
      ['Prévu', 130, 'right'],
      ['Réel', 163, 'right'],
      ['Écart', 196, 'right'],
    ]);
    for (const line of sections.budgets) {
      nextLine(FIRST_LINE_STEP);
      const over = line.spent > line.planned;
      page.push(
        text(Array.from(line.name).slice(0, LABEL_LENGTH).join('') + (over ? ' (dépassé)' : ''), 'normal', 11, 14, y),
        text(formatAriary(line.planned), 'normal', 11, 130, y, 'right'),
        text(formatAriary(line.spent), 'normal', 11, 163, y, 'right'),
        text(formatAriary(line.planned - line.spent), over ? 'bold' : 'normal', 11, 196, y, 'right'),
      );
    }
  }
  if (sections.members) {
    section('Dépenses par membre', [
      ['Membre', 14, 'left'],
      ['Montant', 196, 'right'],
    ]);
    for (const line of sections.members) {
      nextLine(FIRST_LINE_STEP);
      page.push(
        text(Array.from(line.name).slice(0, LABEL_LENGTH).join(''), 'normal', 11, 14, y),
        text(formatAriary(line.amount), 'normal', 11, 196, y, 'right'),
      );
    }
  }
  return pages;
}

/** The PDF report of a range, as bytes. jsPDF is fetched only now, when a report is asked for. */
export async function buildReportPdf(
  projectName: string,
  from: string,
  to: string,
  summary: PeriodTotals,
  operations: PeriodOperation[],
  sections: ReportSections = {},
): Promise<Uint8Array> {
  const { jsPDF } = await import('jspdf');
  const doc = new jsPDF({ orientation: 'portrait', unit: 'mm', format: 'a4', compress: true, putOnlyUsedFonts: true });
  let font: PdfFont | undefined;
  let size = 0;
  layoutReport(projectName, from, to, summary, operations, sections).forEach((texts, index) => {
    if (index > 0) doc.addPage('a4', 'portrait');
    for (const item of texts) {
      // Switching fonts costs as much as a text; most lines keep the one before.
      if (item.font !== font) doc.setFont('helvetica', (font = item.font));
      if (item.size !== size) doc.setFontSize((size = item.size));
      // Right alignment by the font's own metrics; jsPDF's built-in widths are rounded to 1/100 em.
      const x = item.align === 'right' ? item.x - textWidthMm(item.text, item.font, item.size) : item.x;
      doc.text(item.text, x, item.y);
    }
  });
  return new Uint8Array(doc.output('arraybuffer'));
}
