// The page's catalogue rows as the module "virtual:catalogue": read from the file chosen at build
// time and checked first, so that a broken file stops the build instead of reaching the users.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import type { Plugin } from 'vite';
import { checkCatalogue, problemReport } from '../quotes/catalogue-check.ts';

export const catalogueModuleId = 'virtual:catalogue';
export const defaultCatalogue = 'assets/catalogue.json';
const resolvedId = `\0${catalogueModuleId}`;

// The module's code, or an error naming the file and every broken promise (the first 20).
export function catalogueModuleCode(file: string): string {
  let text: string;
  try {
    text = readFileSync(file, 'utf8');
  } catch (error) {
    throw new Error(
      `型錄檔無法讀取 (cannot read the catalogue) ${file}: ${(error as Error).message}`,
    );
  }
  let rows: unknown;
  try {
    rows = JSON.parse(text);
  } catch (error) {
    throw new Error(`型錄檔不是 JSON (catalogue is not JSON) ${file}: ${(error as Error).message}`);
  }
  const problems = checkCatalogue(rows);
  if (problems.length > 0) {
    const head = `型錄檔有 ${problems.length} 個問題 (catalogue refused) ${file}:`;
    throw new Error([head, ...problemReport(problems)].join('\n'));
  }
  // JSON.parse of one string is quicker to start than an object literal of the same rows.
  return `export default JSON.parse(${JSON.stringify(JSON.stringify(rows))});\n`;
}

// file: VCM_CATALOGUE as given, relative to the project root; unset, the shipped default.
export function cataloguePlugin(file: string | undefined): Plugin {
  let chosen = path.resolve(file || defaultCatalogue);
  return {
    name: 'vcm-catalogue',
    configResolved(config) {
      chosen = path.resolve(config.root, file || defaultCatalogue);
    },
    resolveId(id) {
      return id === catalogueModuleId ? resolvedId : undefined;
    },
    load(id) {
      if (id !== resolvedId) return undefined;
      this.addWatchFile(chosen);
      try {
        return catalogueModuleCode(chosen);
      } catch (error) {
        this.error((error as Error).message);
      }
    },
  };
}
