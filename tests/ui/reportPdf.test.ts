import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { EMPTY_SUMMARY, type PeriodSummary } from '../../ui/summaries/dashboard';
import type { PeriodOperation, ReportSections } from '../../ui/summaries/report';
import { buildReportPdf, layoutReport, textWidthMm, toWinAnsiText } from '../../ui/summaries/reportPdf';

// Every PDF here is read back by poppler, as a user's reader would see it.

const folder = mkdtempSync(join(tmpdir(), 'kolvanto-pdf-'));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

const PT_PER_MM = 72 / 25.4;
// Poppler places a standard Helvetica word between baseline − 0.718 em and baseline + 0.207 em.
const ASCENT = 0.718;
const DESCENT = 0.207;

interface Word {
  text: string;
  xMin: number;
  xMax: number;
  /** baseline, in mm from the top of the page */
  y: number;
  /** font size in pt, from the word's height */
  size: number;
}

interface ReadBack {
  pages: Word[][];
  text: string;
  info: Record<string, string>;
  fonts: string[][];
}

let fileNumber = 0;

async function readBack(bytes: Uint8Array): Promise<ReadBack> {
  const file = join(folder, `report-${(fileNumber += 1)}.pdf`);
  writeFileSync(file, bytes);
  const run = (tool: string, ...args: string[]) =>
    execFileSync(tool, [...args, file, ...(tool === 'pdftotext' ? ['-'] : [])], { encoding: 'utf8' });
  const pages = run('pdftotext', '-bbox')
    .split('<page ')
    .slice(1)
    .map((page) =>
      [...page.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)].map((m) => {
        const [xMin, yMin, xMax, yMax] = m.slice(1, 5).map(Number);
        const size = (yMax - yMin) / (ASCENT + DESCENT);
        return {
          text: m[5]
            .replace(/&apos;/g, "'")
            .replace(/&quot;/g, '"')
            .replace(/&lt;/g, '<')
            .replace(/&gt;/g, '>')
            .replace(/&amp;/g, '&'),
          xMin: xMin / PT_PER_MM,
          xMax: xMax / PT_PER_MM,
          y: (yMax - DESCENT * size) / PT_PER_MM,
          size,
        };
      }),
    );
  const info = Object.fromEntries(
    run('pdfinfo', '-f', '1', '-l', '999')
      .split('\n')
      .filter((line) => line.includes(':'))
      .map((line) => [line.slice(0, line.indexOf(':')).trim(), line.slice(line.indexOf(':') + 1).trim()]),
  );
  const fonts = run('pdffonts')
    .split('\n')
    .slice(2)
    .filter(Boolean)
    .map((line) => line.trim().split(/\s+/));
  return { pages, text: run('pdftotext', '-layout'), info, fonts };
}

const summary = (over: Partial<PeriodSummary> = {}): PeriodSummary => ({ ...EMPTY_SUMMARY, ...over });

function givenOperations(count: number, over: Partial<PeriodOperation> = {}): PeriodOperation[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `E-${i + 1}`,
    date: '2025-03-15',
    label: `Achat-${i + 1}`,
    kind: 'Dépense',
    amount: 1000 * (i + 1),
    note: '',
    ...over,
  }));
}

const report = (operations: PeriodOperation[], name = 'Budget principal', from = '2025-03-01', to = '2025-03-31', figures = summary()) =>
  buildReportPdf(name, from, to, figures, operations).then(readBack);

const find = (words: Word[], text: string) => {
  const word = words.find((w) => w.text === text);
  if (!word) throw new Error(`"${text}" not found among ${words.map((w) => w.text).join(' ')}`);
  return word;
};

describe('buildReportPdf read back by poppler', () => {
  it.each([
    [0, 1, 79],
    [1, 1, 86],
    [28, 1, 275],
    [29, 2, 18],
    [66, 2, 277],
    [67, 3, 18],
  ])('%i operations make %i page(s), the last text on y %i mm', async (count, pageCount, lastY) => {
    const pdf = await report(givenOperations(count));
    expect(pdf.info.Pages).toBe(String(pageCount));
    expect(pdf.pages).toHaveLength(pageCount);
    const last = pdf.pages[pageCount - 1];
    expect(Math.max(...last.map((w) => w.y))).toBeCloseTo(lastY, 1);
    if (count > 0) expect(find(last, formatAriaryText(1000 * count)[0]).y).toBeCloseTo(lastY, 1);
  });

  it('is a PDF 1.3 of A4 portrait pages in Helvetica and Helvetica-Bold, WinAnsi, not embedded', async () => {
    const pdf = await report(givenOperations(67));
    expect(pdf.info['PDF version']).toBe('1.3');
    for (const page of [1, 2, 3]) expect(pdf.info[`Page    ${page} size`]).toBe('595.28 x 841.89 pts (A4)');
    expect(pdf.fonts.map(([name, type1, type2, encoding, embedded]) => [name, `${type1} ${type2}`, encoding, embedded]).sort()).toEqual([
      ['Helvetica', 'Type 1', 'WinAnsi', 'no'],
      ['Helvetica-Bold', 'Type 1', 'WinAnsi', 'no'],
    ]);
  });

  it('places the heading, the figures, the header line and the first row where they belong', async () => {
    const figures = summary({ income: 1250000, expense: 480000, cashBalance: -25000, bankBalance: 3400000, totalFamily: 3375000 });
    const operation: PeriodOperation = { id: 'I-1', date: '2025-03-07', label: 'Salaire', kind: 'Revenu', amount: 1234567, note: 'mars' };
    const pdf = await report([operation], 'Famille Rakoto', '2025-03-01', '2025-03-31', figures);
    const words = pdf.pages[0];
    const expectAt = (text: string, x: number, y: number, size: number) => {
      const word = find(words, text);
      expect([word.xMin, word.y, word.size]).toEqual([expect.closeTo(x, 1), expect.closeTo(y, 1), expect.closeTo(size, 1)]);
    };
    expectAt('RAPPORT', 14, 18, 18);
    expectAt('Famille', 14, 27, 11);
    expectAt('Période', 14, 34, 11);
    expectAt('Date', 14, 79, 11);
    expectAt('Libellé', 42, 79, 11);
    expectAt('Nature', 132, 79, 11);
    expect(find(words, 'Montant').xMax).toBeCloseTo(196, 1);
    expectAt('07/03/2025', 14, 86, 11);
    expectAt('Salaire', 42, 86, 11);
    expectAt('Revenu', 132, 86, 11);
    expect(find(words, '1.234.567').y).toBeCloseTo(86, 1);
    expect(words.filter((w) => w.text === 'Ar' && Math.abs(w.y - 86) < 0.5)[0].xMax).toBeCloseTo(196, 1);
    const lines = pdf.text.split('\n').map((line) => line.trim().replace(/\s+/g, ' '));
    expect(lines).toEqual(
      expect.arrayContaining([
        'RAPPORT DE BUDGET FAMILIAL',
        'Famille Rakoto',
        'Période : 01/03/2025 au 31/03/2025',
        'Sources de revenus : 1.250.000 Ar',
        'Dépenses réelles : 480.000 Ar',
        'Argent disponible cumulé : -25.000 Ar',
        'Solde final des banques : 3.400.000 Ar',
        "Total de l'argent de la famille : 3.375.000 Ar",
      ]),
    );
    expect(pdf.text).not.toContain('mars');
  });

  it.each([0, 7, 950, 1000, 111111, 1234567, 45000, 12345678901])('ends the amount %i exactly at 196 mm', async (amount) => {
    const pdf = await report(givenOperations(1, { amount }));
    const row = pdf.pages[0].filter((w) => Math.abs(w.y - 86) < 0.5);
    expect(row.map((w) => w.text).slice(-2)).toEqual(formatAriaryText(amount));
    expect(Math.max(...row.map((w) => w.xMax))).toBeCloseTo(196, 2);
  });

  it('cuts a label at 44 characters without a mark', async () => {
    const label = 'Fournitures-scolaires-de-la-rentrée-pour-les-trois-enfants';
    expect(label.length).toBeGreaterThan(44);
    const pdf = await report(givenOperations(1, { label }));
    expect(find(pdf.pages[0], label.slice(0, 44)).xMin).toBeCloseTo(42, 1);
    expect(pdf.text).not.toContain(label.slice(0, 45));
  });

  it('prints accented letters, the typographic apostrophe, the ellipsis and the other WinAnsi characters', async () => {
    const labels = [
      'Dépense d’école à Fianarantsoa…',
      'Œuvre «Ça» – été — “ô” €',
      'Šž Ÿ ƒ ‚„ †‡ ˆ‰ ‹› ‘’ • ˜ ™ œ Ž š',
      'àâäçèéêëîïôöùûüÿ ÀÂÄÇÈÉÊËÎÏÔÖÙÛÜ ñ ß ¿¡ ° ±',
    ];
    const pdf = await report(
      labels.map((label, i) => ({ ...givenOperations(1)[0], id: `E-${i}`, label })),
      'Projet d’Andry',
    );
    for (const label of labels) expect(pdf.text).toContain(label);
    expect(pdf.text).toContain('Projet d’Andry');
  });

  it('prints a character that the standard fonts cannot show as "?" and keeps the rest of the file', async () => {
    const pdf = await report(givenOperations(2, { label: 'Riz ✓ 中 😀 fin' }), 'Ƙolvanto ✓');
    expect(pdf.pages[0].map((w) => w.text).join(' ')).toContain('Riz ? ? ? fin Dépense');
    expect(pdf.text).toContain('?olvanto ?');
    expect(pdf.info.Pages).toBe('1');
  });

  it('prints a long project name whole and an empty start date as "—"', async () => {
    const name = 'Projet familial de la grande maison d’Antsirabe et des cousins de Toamasina 2025';
    const pdf = await report([], name, '', '2025-03-31');
    expect(pdf.text).toContain(name);
    expect(pdf.text).toContain('Période : — au 31/03/2025');
    expect(pdf.info.Pages).toBe('1');
  });
});

describe('the optional sections read back by poppler', () => {
  const sections: ReportSections = {
    budgets: [
      { name: 'Alimentation', planned: 300000, spent: 250000 },
      { name: 'Écolage', planned: 100000, spent: 105000 },
    ],
    members: [
      { memberId: 2, name: 'Rasoa', amount: 180000 },
      { memberId: null, name: 'Famille entière', amount: 175000 },
    ],
  };
  const withSections = (count: number, chosen: ReportSections) =>
    buildReportPdf('Famille Rakoto', '2025-03-01', '2025-03-31', summary(), givenOperations(count), chosen).then(readBack);
  const lineAt = (words: Word[], y: number) => words.filter((w) => Math.abs(w.y - y) < 0.5).map((w) => w.text);

  it('follow the list: budgets planned, spent and the difference, then each member', async () => {
    const pdf = await withSections(3, sections);
    expect(pdf.pages).toHaveLength(1);
    const words = pdf.pages[0];
    // The list ends at y 100; each section starts 14 mm further, its column names 7 mm under its heading.
    expect(lineAt(words, 114)).toEqual(['Budget', 'prévu', 'et', 'réel', 'par', 'catégorie']);
    expect(lineAt(words, 121)).toEqual(['Catégorie', 'Prévu', 'Réel', 'Écart']);
    expect(lineAt(words, 128)).toEqual(['Alimentation', '300.000', 'Ar', '250.000', 'Ar', '50.000', 'Ar']);
    expect(lineAt(words, 135)).toEqual(['Écolage', '(dépassé)', '100.000', 'Ar', '105.000', 'Ar', '-5.000', 'Ar']);
    expect(lineAt(words, 149)).toEqual(['Dépenses', 'par', 'membre']);
    expect(lineAt(words, 156)).toEqual(['Membre', 'Montant']);
    expect(lineAt(words, 163)).toEqual(['Rasoa', '180.000', 'Ar']);
    expect(lineAt(words, 170)).toEqual(['Famille', 'entière', '175.000', 'Ar']);
    const amountsEnd = words.filter((w) => w.text === 'Ar' && w.y > 120).map((w) => w.xMax);
    expect(Math.max(...amountsEnd)).toBeCloseTo(196, 1);
    expect(find(words, '-5.000').y).toBeCloseTo(135, 1);
    expect(pdf.text).toContain('Famille entière');
  });

  it('only the members when only they are chosen', async () => {
    const pdf = await withSections(0, { members: sections.members });
    expect(lineAt(pdf.pages[0], 93)).toEqual(['Dépenses', 'par', 'membre']);
    expect(pdf.text).not.toContain('Budget prévu');
  });

  it('a heading that would stand alone at the foot of a page starts the next one', async () => {
    const pdf = await withSections(27, { budgets: sections.budgets });
    expect(pdf.pages).toHaveLength(2);
    expect(lineAt(pdf.pages[1], 18)).toEqual(['Budget', 'prévu', 'et', 'réel', 'par', 'catégorie']);
    expect(lineAt(pdf.pages[1], 32)).toEqual(['Alimentation', '300.000', 'Ar', '250.000', 'Ar', '50.000', 'Ar']);
  });

  it('empty lists print their headings alone; no section chosen lays out as before', async () => {
    const pdf = await withSections(0, { budgets: [], members: [] });
    expect(lineAt(pdf.pages[0], 100)).toEqual(['Catégorie', 'Prévu', 'Réel', 'Écart']);
    const plain = layoutReport('Famille', '2025-03-01', '2025-03-31', summary(), givenOperations(40));
    expect(layoutReport('Famille', '2025-03-01', '2025-03-31', summary(), givenOperations(40), {})).toEqual(plain);
    expect(layoutReport('Famille', '2025-03-01', '2025-03-31', summary(), givenOperations(40), { budgets: [] }).flat().length).toBe(
      plain.flat().length + 5,
    );
  });
});

describe('toWinAnsiText and textWidthMm', () => {
  it.each([
    ['Dépense d’école…', 'Dépense d’école…'],
    ['a\tb\nc', 'a?b?c'],
    ['\u0092 \u00a0', '? \u00a0'],
    ['😀x', '?x'],
    ['De\u0301pense', 'Dépense'],
    ['Ā\u0301', '??'],
  ])('%j prints as %j', (text, printed) => {
    expect(toWinAnsiText(text)).toBe(printed);
  });

  it('measures without kerning, by the standard metrics', () => {
    // "AV" kerns in Helvetica; measured plainly it is 667 + 667 units.
    expect(textWidthMm('AV', 'normal', 1000 * (72 / 25.4))).toBeCloseTo(1334, 6);
    expect(textWidthMm('Montant', 'bold', 1000 * (72 / 25.4))).toBeCloseTo(833 + 611 + 611 + 333 + 556 + 611 + 333, 6);
  });
});

function formatAriaryText(amount: number): string[] {
  return [String(amount).replace(/\B(?=(\d{3})+(?!\d))/g, '.'), 'Ar'];
}
