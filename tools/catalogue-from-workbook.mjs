#!/usr/bin/env node
// make catalogue FROM=workbook.xlsx [TO=assets/catalogue.json]: the converter and the checker are
// the page's own TypeScript, loaded through Vite so that the build and this command agree.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const [from, to = 'assets/catalogue.json'] = process.argv.slice(2);
if (!from) {
  console.error('用法 (usage): make catalogue FROM=workbook.xlsx [TO=assets/catalogue.json]');
  process.exit(2);
}
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { module } = await runnerImport(path.join(root, 'tools/catalogue-workbook.ts'), {
  root,
  configFile: false,
  logLevel: 'silent',
});
const outcome = await module.convertWorkbook(from, to);
(outcome.ok ? console.log : console.error)(outcome.message);
process.exitCode = outcome.ok ? 0 : 1;
