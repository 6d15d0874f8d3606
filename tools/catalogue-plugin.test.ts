// @vitest-environment node
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { build, type Rolldown } from 'vite';
import { afterAll, describe, expect, test } from 'vitest';
import { catalogueRows } from '../core/catalogue-data';
import { cataloguePlugin, defaultCatalogue } from './catalogue-plugin';

const root = mkdtempSync(path.join(tmpdir(), 'vcm-catalogue-'));
afterAll(() => rmSync(root, { recursive: true, force: true }));

const shippedText = readFileSync(defaultCatalogue, 'utf8');
const shipped: Record<string, unknown>[] = JSON.parse(shippedText);

// A real build of a one-line page that imports the catalogue: what it bundled, or why it failed.
async function buildWith(file: string | undefined): Promise<unknown> {
  writeFileSync(
    path.join(root, 'entry.js'),
    "import rows from 'virtual:catalogue';\nexport default rows;\n",
  );
  const output = (await build({
    root,
    configFile: false,
    logLevel: 'silent',
    plugins: [cataloguePlugin(file)],
    build: {
      write: false,
      minify: false,
      lib: { entry: 'entry.js', formats: ['es'], fileName: 'page' },
    },
  })) as Rolldown.RolldownOutput[];
  const chunk = output[0]?.output[0];
  if (chunk?.type !== 'chunk') throw new Error('no chunk');
  const url = `data:text/javascript;base64,${Buffer.from(chunk.code).toString('base64')}`;
  return (await import(/* @vite-ignore */ url)).default;
}

function writeCatalogue(name: string, rows: unknown): string {
  writeFileSync(path.join(root, name), JSON.stringify(rows, null, 2));
  return name;
}

describe('the catalogue chosen at build time', () => {
  test('the page carries the chosen file, the shipped one when none is chosen', () => {
    const chosen = process.env.VCM_CATALOGUE;
    const expected = chosen ? JSON.parse(readFileSync(chosen, 'utf8')) : shipped;
    expect(catalogueRows).toEqual(expected);
  });

  test('a file given relative to the project root is the one built in', async () => {
    const rows = shipped.slice(1, 3);
    expect(await buildWith(writeCatalogue('mine.json', rows))).toEqual(rows);
    expect(await buildWith(path.join(root, 'mine.json'))).toEqual(rows);
  });

  test('a broken file fails the build with its rows and rules, one line each', async () => {
    const rows = structuredClone(shipped);
    rows[1] = { ...rows[1], colorCode: 'X1' };
    rows[3] = { ...rows[3], publicListPrice: null };
    const built = buildWith(writeCatalogue('broken.json', rows));
    await expect(built).rejects.toThrow(
      /catalogue refused.*\nrow 2 \(sourceRow 16\): colorCode does not begin with productCode\nrow 4 \(sourceRow 1648\): priceUnit is set without a price/,
    );
  });

  test('a file broken throughout lists its first 20 problems and how many more', async () => {
    const rows = Array.from({ length: 30 }, (_, i) => ({ ...shipped[0], sourceRow: i + 2 }));
    const message = await buildWith(writeCatalogue('repeated.json', rows)).catch(
      (error: Error) => error.message,
    );
    expect(message).toContain('型錄檔有 58 個問題');
    // Two problems a row: rows 2 to 11 fill the twenty lines.
    expect(message).toContain('row 11 (sourceRow 12): brand, series, productCode and colorCode');
    expect(message).not.toContain('row 12 (sourceRow 13)');
    expect(message).toContain('… and 38 more');
  });

  test('a missing file or one that is not JSON fails the build', async () => {
    await expect(buildWith('absent.json')).rejects.toThrow(
      /cannot read the catalogue.*absent\.json/,
    );
    writeFileSync(path.join(root, 'cut.json'), '[{"id": ');
    await expect(buildWith('cut.json')).rejects.toThrow(/catalogue is not JSON.*cut\.json/);
  });
});
