// Reads a chosen price list file (XLSX or CSV) into rows, with the reasons a file cannot be read
// told in the user's words.
import { unzipSync } from 'fflate';
import { collectInSlices, csvRecords, decodeCsvBytes, type SheetRows } from './price-list';

export class PriceListError extends Error {}

export const notWorkbook = '檔案不是 Excel 活頁簿或 CSV';
export const passwordProtected = '活頁簿有密碼保護，請另存為未加密的檔案';
export const oldWorkbook = '舊版 .xls 活頁簿無法讀取，請在 Excel 另存為 .xlsx 或 CSV';
export const formulasWithoutValues =
  '活頁簿裡有公式沒有存下計算結果（多半是程式產生的檔案），請用 Excel 開啟後存檔一次，或另存為 CSV';

// A formula cell carries its result in <v> once a spreadsheet program has calculated and saved
// it; one written by another program may carry the formula alone, which would read as empty.
const formulaWithoutValue = /<c\b[^>]*>\s*<f\b[^>]*(?:\/>|>[^<]*<\/f>)\s*(?:<is>|<\/c>)/;

function hasFormulasWithoutValues(bytes: Uint8Array): boolean {
  const sheets = unzipSync(bytes, { filter: (entry) => entry.name.startsWith('xl/worksheets/') });
  const decoder = new TextDecoder();
  return Object.values(sheets).some((sheet) => formulaWithoutValue.test(decoder.decode(sheet)));
}

const startsWith = (bytes: Uint8Array, prefix: readonly number[]) =>
  prefix.every((byte, i) => bytes[i] === byte);

const zipSignature = [0x50, 0x4b, 0x03, 0x04];
const compoundFileSignature = [0xd0, 0xcf, 0x11, 0xe0];

// An encrypted .xlsx is a compound file holding an "EncryptionInfo" stream; an old .xls is a
// compound file without one.
function hasEncryptionInfo(bytes: Uint8Array): boolean {
  const name = [...'EncryptionInfo'].flatMap((char) => [char.charCodeAt(0), 0]);
  const last = bytes.length - name.length;
  outer: for (let i = 0; i <= last; i++) {
    for (let j = 0; j < name.length; j++) if (bytes[i + j] !== name[j]) continue outer;
    return true;
  }
  return false;
}

// Text files hold no NUL byte; anything else chosen by mistake (a picture, a PDF) is refused.
const looksLikeText = (bytes: Uint8Array): boolean => !bytes.subarray(0, 4096).includes(0);

// A frame's worth of work, then the window draws again.
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export async function readPriceList(
  file: Blob,
  onProgress?: (rows: number) => void,
): Promise<SheetRows> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (startsWith(bytes, compoundFileSignature)) {
    throw new PriceListError(hasEncryptionInfo(bytes) ? passwordProtected : oldWorkbook);
  }
  if (startsWith(bytes, zipSignature)) {
    let uncalculated: boolean;
    try {
      uncalculated = hasFormulasWithoutValues(bytes);
    } catch {
      throw new PriceListError(notWorkbook);
    }
    if (uncalculated) throw new PriceListError(formulasWithoutValues);
    try {
      // The reader cannot be read in slices; its unzipping of a large sheet runs in a worker.
      // Loaded when a workbook is chosen, not with the page.
      const { readSheet } = await import('read-excel-file/browser');
      const rows = (await readSheet(bytes.buffer)) as SheetRows;
      onProgress?.(rows.length);
      return rows;
    } catch {
      throw new PriceListError(notWorkbook);
    }
  }
  if (!looksLikeText(bytes)) throw new PriceListError(notWorkbook);
  return collectInSlices(csvRecords(decodeCsvBytes(bytes)), nextTask, onProgress);
}
