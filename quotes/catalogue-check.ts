// Checks a catalogue file against the promises its rows make, so that a new supplier file can be
// dropped into assets/ and trusted once the tests pass.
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

const idPattern = /^material-[0-9a-f]{24}$/;
const workbook = '窗材品項資料庫_簡易版_v4.xlsx';
const lowestPrice = 70;
const highestPrice = 540;
const firstSourceRow = 2;
const lastSourceRow = 1648;

type Row = Record<string, unknown>;

const isText = (value: unknown): value is string => typeof value === 'string';

function rowProblems(row: Row): string[] {
  const problems: string[] = [];
  const { id, brand, series, productCode, colorCode, publicListPrice, priceUnit } = row;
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
  if (publicListPrice === null) {
    if (priceUnit !== null) problems.push('priceUnit is set without a price');
  } else if (!Number.isInteger(publicListPrice)) {
    problems.push('publicListPrice is neither an integer nor null');
  } else {
    const price = publicListPrice as number;
    if (price < lowestPrice || price > highestPrice) {
      problems.push(`publicListPrice ${price} is outside ${lowestPrice}–${highestPrice}`);
    }
    if (priceUnit !== '才') problems.push('priceUnit of a priced row is not "才"');
  }
  const notes = row.sourceNotes;
  if (!Array.isArray(notes) || notes.length > 1 || !notes.every(isText)) {
    problems.push('sourceNotes is not a list of zero or one text');
  }
  if (row.sourceWorkbook !== workbook) problems.push(`sourceWorkbook is not "${workbook}"`);
  const sourceRow = row.sourceRow;
  if (!Number.isInteger(sourceRow)) problems.push('sourceRow is not an integer');
  else if ((sourceRow as number) < firstSourceRow || (sourceRow as number) > lastSourceRow) {
    problems.push(`sourceRow is outside ${firstSourceRow}–${lastSourceRow}`);
  }
  return problems;
}

// Returns one line per problem, empty when the rows hold every promise.
export function checkCatalogue(rows: unknown): string[] {
  if (!Array.isArray(rows)) return ['the catalogue is not a list'];
  const problems: string[] = [];
  const ids = new Map<string, number>();
  const keys = new Map<string, number>();
  let previousSourceRow = Number.NEGATIVE_INFINITY;
  rows.forEach((row: unknown, index) => {
    const at = `row ${index + 1}`;
    if (typeof row !== 'object' || row === null || Array.isArray(row)) {
      problems.push(`${at}: not an object`);
      return;
    }
    const fields = row as Row;
    const order = Object.keys(fields).join(',');
    if (order !== catalogueKeys.join(','))
      problems.push(`${at}: keys are not the ten catalogue keys in order (${order})`);
    for (const problem of rowProblems(fields)) problems.push(`${at}: ${problem}`);

    const id = String(fields.id);
    const sameId = ids.get(id);
    if (sameId === undefined) ids.set(id, index);
    else problems.push(`${at}: id repeats row ${sameId + 1}`);

    const key = JSON.stringify([fields.brand, fields.series, fields.productCode, fields.colorCode]);
    const sameKey = keys.get(key);
    if (sameKey === undefined) keys.set(key, index);
    else problems.push(`${at}: brand, series, productCode and colorCode repeat row ${sameKey + 1}`);

    const sourceRow = fields.sourceRow;
    if (typeof sourceRow === 'number') {
      if (sourceRow <= previousSourceRow) problems.push(`${at}: sourceRow does not ascend`);
      previousSourceRow = sourceRow;
    }
  });
  return problems;
}
