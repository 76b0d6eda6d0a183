// Writes tests/fixtures/page_statements.json from the pages' data modules.
// Run: npx vite-node tools/page_statements.ts
import { writeFileSync } from 'node:fs';
import { PAGE_STATEMENTS_FILE, pageStatementsText, recordPageStatements } from '../tests/support/pageStatements';

const statements = await recordPageStatements();
writeFileSync(PAGE_STATEMENTS_FILE, pageStatementsText(statements));
console.log(`${statements.length} statements written to ${PAGE_STATEMENTS_FILE}`);
