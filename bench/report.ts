// The report page on a ten-year household: a one-year report's two reads, its PDF, and the
// size of the embedded page files with the PDF writer's chunks apart. Prints figures only.
// Run: bench/report.sh   (after scripts/build.sh)
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { brotliCompressSync, constants } from 'node:zlib';
import { httpTransport, setTransport } from '../ui/store/gateway';
import { restoreAllTables } from '../ui/summaries/backup';
import { periodSummary } from '../ui/summaries/dashboard';
import { toBase64 } from '../ui/summaries/download';
import { periodOperations } from '../ui/summaries/report';
import { buildReportPdf } from '../ui/summaries/reportPdf';
import { startWebHost } from '../tests/support/webHost';
import { household, rowCount } from './household';

const RUNS = Number(process.env.RUNS ?? 15);

async function samples(runs: number, action: () => Promise<unknown>): Promise<number[]> {
  await action(); // warm-up
  const spans: number[] = [];
  for (let run = 0; run < runs; run += 1) {
    const started = performance.now();
    await action();
    spans.push(performance.now() - started);
  }
  return spans.sort((a, b) => a - b);
}

const stats = (spans: number[]) =>
  `median ${spans[Math.floor(spans.length / 2)].toFixed(1)} ms  p90 ${spans[Math.min(spans.length - 1, Math.floor(spans.length * 0.9))].toFixed(1)} ms  max ${spans[spans.length - 1].toFixed(1)} ms`;

/** Both reads of the page, issued together as the page issues them. */
const loadReport = (from: string, to: string) => Promise.all([periodSummary(1, from, to), periodOperations(1, from, to)]);

async function timeReports() {
  const host = await startWebHost();
  setTransport(httpTransport(host.origin, host.key));
  try {
    const { data } = household(10, '2025-12');
    await restoreAllTables(data);
    console.log(`Ten-year household: ${rowCount(data)} rows; ${RUNS} runs each`);
    for (const [name, from, to] of [
      ['one month', '2025-12-01', '2025-12-31'],
      ['one year', '2025-01-01', '2025-12-31'],
      ['ten years', '2016-01-01', '2025-12-31'],
    ]) {
      const [summary, operations] = await loadReport(from, to);
      console.log(`\n${name} (${from} to ${to}): ${operations.length} operations`);
      console.log(`  load (summary + operations)  ${stats(await samples(RUNS, () => loadReport(from, to)))}`);
      let bytes: Uint8Array = new Uint8Array();
      console.log(`  buildReportPdf               ${stats(await samples(RUNS, async () => (bytes = await buildReportPdf('Famille Rakoto', from, to, summary, operations))))}`);
      console.log(`  base64 for saveDownload      ${stats(await samples(RUNS, async () => toBase64(bytes)))}`);
      const pages = new TextDecoder('latin1').decode(bytes).match(/\/Type \/Page\b/g)?.length ?? 0;
      console.log(`  PDF: ${pages} pages, ${bytes.length} bytes`);
    }
  } finally {
    await host.stop();
    rmSync(host.configHome, { recursive: true, force: true });
  }
}

function filesUnder(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [path];
  });
}

/** The page as built now, in a folder of its own, unless KOLVANTO_UI_DIST names one. */
function builtPage(): { folder: string; temporary: boolean } {
  const given = process.env.KOLVANTO_UI_DIST;
  if (given && existsSync(join(given, 'index.html'))) return { folder: resolve(given), temporary: false };
  const folder = mkdtempSync(join(tmpdir(), 'kolvanto-page-'));
  execFileSync('npx', ['vite', 'build', '--logLevel', 'silent'], { env: { ...process.env, KOLVANTO_UI_OUT: folder }, stdio: 'inherit' });
  return { folder, temporary: true };
}

function printSizes() {
  const { folder, temporary } = builtPage();
  const isPdfChunk = (name: string) => /(^|\/)(jspdf|reportPdf)[^/]*\.js$/.test(name);
  const rows = filesUnder(folder)
    .sort()
    .map((path) => {
      const bytes = readFileSync(path);
      const packed = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length } });
      return { name: relative(folder, path), raw: bytes.length, brotli: packed.length };
    });
  const line = (name: string, raw: number, brotli: number) =>
    console.log(`  ${name.padEnd(40)} ${String(raw).padStart(9)} ${String(brotli).padStart(9)}  (${(brotli / 1024).toFixed(1)} KiB)`);
  const total = (list: typeof rows) => list.reduce((sum, row) => ({ raw: sum.raw + row.raw, brotli: sum.brotli + row.brotli }), { raw: 0, brotli: 0 });
  console.log(`\nEmbedded page files, raw and Brotli (quality 11) bytes`);
  console.log(`  ${'file'.padEnd(40)} ${'raw'.padStart(9)} ${'brotli'.padStart(9)}`);
  const page = rows.filter((row) => !isPdfChunk(row.name));
  const pdf = rows.filter((row) => isPdfChunk(row.name));
  for (const row of page) line(row.name, row.raw, row.brotli);
  const pageTotal = total(page);
  line('= loaded at start', pageTotal.raw, pageTotal.brotli);
  console.log('  PDF chunks, fetched on "Enregistrer le PDF":');
  for (const row of pdf) line(row.name, row.raw, row.brotli);
  const pdfTotal = total(pdf);
  line('= PDF chunks', pdfTotal.raw, pdfTotal.brotli);
  line('= whole embedded page', pageTotal.raw + pdfTotal.raw, pageTotal.brotli + pdfTotal.brotli);
  const stray = rows.filter((row) => /html2canvas|purify|canvg|fast-png|pako/i.test(row.name));
  console.log(stray.length ? `  unexpected chunks: ${stray.map((row) => row.name).join(', ')}` : '  no html2canvas, dompurify, canvg or PNG chunks');
  if (temporary) rmSync(folder, { recursive: true, force: true });
}

async function main() {
  await timeReports();
  printSizes();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
