// Checks a catalogue file against the promises its rows make. The page build, the workbook
// converter and the tests share it, so a file that passes here is safe to ship whatever its source.
export const catalogueKeys = [
  'id',
  'brand',
  'series',
  'productCode',
  'colorCode',
  'publicListPrice',
  'priceUnit',
  'sourceNotes',
  'sourceWorkbook',
  'sourceRow',
] as const;

// Promises that only one supplier file keeps (its name, its price range, its rows); a catalogue
// made from another workbook is checked without them.
export type WorkbookRules = {
  sourceWorkbook?: string;
  priceRange?: readonly [number, number];
  priceUnit?: string;
  wholePrices?: boolean;
  sourceRowRange?: readonly [number, number];
};

export const originalWorkbook: WorkbookRules = {
  sourceWorkbook: '窗材品項資料庫_簡易版_v4.xlsx',
  priceRange: [70, 540],
  priceUnit: '才',
  wholePrices: true,
  sourceRowRange: [2, 1648],
};

// index is the 0-based position in the list, null when the list itself is wrong.
export type CatalogueProblem = { index: number | null; sourceRow: unknown; rule: string };

export const idPattern = /^material-[0-9a-f]{24}$/;

type Row = Record<string, unknown>;

const isText = (value: unknown): value is string => typeof value === 'string';

function priceProblems(row: Row, rules: WorkbookRules): string[] {
  const { publicListPrice: price, priceUnit: unit } = row;
  if (price === null) return unit === null ? [] : ['priceUnit is set without a price'];
  if (typeof price !== 'number' || !Number.isFinite(price) || price < 0) {
    return ['publicListPrice is neither a number of at least 0 nor null'];
  }
  const problems: string[] = [];
  if (rules.wholePrices && !Number.isInteger(price))
    problems.push(`publicListPrice ${price} is not a whole number`);
  if (rules.priceRange) {
    const [low, high] = rules.priceRange;
    if (price < low || price > high)
      problems.push(`publicListPrice ${price} is outside ${low}–${high}`);
  }
  if (!isText(unit) || unit === '') problems.push('priceUnit of a priced row is not a text');
  else if (rules.priceUnit !== undefined && unit !== rules.priceUnit)
    problems.push(`priceUnit of a priced row is not "${rules.priceUnit}"`);
  return problems;
}

function rowProblems(row: Row, rules: WorkbookRules): string[] {
  const problems: string[] = [];
  const { id, brand, series, productCode, colorCode } = row;
  if (!isText(id) || !idPattern.test(id))
    problems.push('id is not "material-" and 24 lowercase hex digits');
  if (!isText(brand) || brand === '') problems.push('brand is not a non-empty text');
  if (!isText(series)) problems.push('series is not a text');
  if (!isText(productCode) || productCode === '')
    problems.push('productCode is not a non-empty text');
  if (!isText(colorCode) || colorCode === '') problems.push('colorCode is not a non-empty text');
  else if (isText(productCode) && !colorCode.startsWith(productCode)) {
    problems.push('colorCode does not begin with productCode');
  }
  problems.push(...priceProblems(row, rules));
  const notes = row.sourceNotes;
  if (!Array.isArray(notes) || notes.length > 1 || !notes.every(isText)) {
    problems.push('sourceNotes is not a list of zero or one text');
  }
  const workbook = row.sourceWorkbook;
  if (!isText(workbook) || workbook === '') problems.push('sourceWorkbook is not a non-empty text');
  else if (rules.sourceWorkbook !== undefined && workbook !== rules.sourceWorkbook)
    problems.push(`sourceWorkbook is not "${rules.sourceWorkbook}"`);
  const sourceRow = row.sourceRow;
  if (!Number.isInteger(sourceRow) || (sourceRow as number) < 1)
    problems.push('sourceRow is not a whole number of at least 1');
  else if (rules.sourceRowRange) {
    const [first, last] = rules.sourceRowRange;
    if ((sourceRow as number) < first || (sourceRow as number) > last)
      problems.push(`sourceRow is outside ${first}–${last}`);
  }
  return problems;
}

// Every broken promise, in row order; empty when the rows hold them all.
export function catalogueProblems(rows: unknown, rules: WorkbookRules = {}): CatalogueProblem[] {
  if (!Array.isArray(rows))
    return [{ index: null, sourceRow: undefined, rule: 'the catalogue is not a list' }];
  const problems: CatalogueProblem[] = [];
  const ids = new Map<string, number>();
  const keys = new Map<string, number>();
  let previousSourceRow = Number.NEGATIVE_INFINITY;
  rows.forEach((row: unknown, index) => {
    if (typeof row !== 'object' || row === null || Array.isArray(row)) {
      problems.push({ index, sourceRow: undefined, rule: 'not an object' });
      return;
    }
    const fields = row as Row;
    const at = (rule: string) => problems.push({ index, sourceRow: fields.sourceRow, rule });
    const order = Object.keys(fields).join(',');
    if (order !== catalogueKeys.join(','))
      at(`keys are not the ten catalogue keys in order (${order})`);
    for (const problem of rowProblems(fields, rules)) at(problem);

    const earlier = (other: number) => {
      const sourceRow = (rows[other] as Row).sourceRow;
      return typeof sourceRow === 'number'
        ? `${other + 1} (sourceRow ${sourceRow})`
        : `${other + 1}`;
    };
    const id = String(fields.id);
    const sameId = ids.get(id);
    if (sameId === undefined) ids.set(id, index);
    else at(`id repeats row ${earlier(sameId)}`);

    const key = JSON.stringify([fields.brand, fields.series, fields.productCode, fields.colorCode]);
    const sameKey = keys.get(key);
    if (sameKey === undefined) keys.set(key, index);
    else at(`brand, series, productCode and colorCode repeat row ${earlier(sameKey)}`);

    const sourceRow = fields.sourceRow;
    if (typeof sourceRow === 'number') {
      if (sourceRow <= previousSourceRow) at('sourceRow does not ascend');
      previousSourceRow = sourceRow;
    }
  });
  return problems;
}

// "row 3 (sourceRow 16): …": the position in the file and the row of the workbook it came from.
export function describeProblem({ index, sourceRow, rule }: CatalogueProblem): string {
  if (index === null) return rule;
  const source = typeof sourceRow === 'number' ? `sourceRow ${sourceRow}` : 'no sourceRow';
  return `row ${index + 1} (${source}): ${rule}`;
}

// Returns one line per problem, empty when the rows hold every promise.
export function checkCatalogue(rows: unknown, rules: WorkbookRules = {}): string[] {
  return catalogueProblems(rows, rules).map(describeProblem);
}

// The first lines and how many more, so that a wholly wrong file stays readable.
export function problemReport(lines: readonly string[], limit = 20): string[] {
  if (lines.length <= limit) return [...lines];
  return [...lines.slice(0, limit), `… and ${lines.length - limit} more`];
}
