// Cases of the old browser edition, exported from its local storage, brought into the open folder.
// The file comes from storage other code may have written: every field is checked for its type,
// and a case number that could not name its own folder is skipped with the reason.
import { newCaseRecord, newCaseWindow, newCustomer } from './builders';
import { expandOrderItems } from './order-items';
import {
  type CaseRecord,
  type CaseWindow,
  type Customer,
  caseStatuses,
  curtainTypes,
  factoryOrderStatuses,
  installationStatuses,
  installMethods,
  measurementStatuses,
  newId,
  nowStamp,
  operationModes,
  windowTypes,
} from './records';
import { type CaseRepository, caseFileName, caseFolderName, casesFolder } from './repository';
import { StorageError } from './storage/folder-storage';

export const legacyStorageKeys = [
  'vossara-curtain-case-records-v1:tenant:vossara-design',
  'vossara-curtain-case-records-v1',
] as const;

// The one line the user pastes into the old page's console.
export const legacyExportCommand = `copy(${legacyStorageKeys
  .map((key) => `localStorage.getItem("${key}")`)
  .join(' ?? ')} ?? "[]")`;

export type LegacySkip = { id: string; reason: string };

export type LegacyImportResult = {
  customersCreated: number;
  customersMatched: number;
  casesCreated: number;
  casesSkipped: LegacySkip[];
};

// One case to bring in, with the key of its customer; another source may carry more with it.
export type PlannedCase = { record: CaseRecord; customerKey: string };

// What the file holds, converted: customers by their key (name and phone), cases with the key of
// their customer, and the records that cannot come in.
export type LegacyPlan<C extends PlannedCase = PlannedCase> = {
  customers: { key: string; customer: Customer }[];
  cases: C[];
  skipped: LegacySkip[];
};

export const missingNumberOrName = '缺少案號或客戶姓名';
export const numberExists = '案號已存在，未覆蓋';
export const unusableNumber = '案號含有資料夾名稱不能用的字元，或太長';

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown): string | undefined =>
  typeof value === 'string' ? value : undefined;
const textOr = (value: unknown, fallback: string): string => text(value) ?? fallback;
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
// Yes only for true (or "true", as some copies of the old storage hold it).
const yes = (value: unknown): boolean => value === true || value === 'true';
const oneOf = <T extends string>(values: readonly T[], value: unknown, fallback: T): T =>
  values.includes(value as T) ? (value as T) : fallback;

// A size in centimetres: a number or numeric text, finite and not below zero; else 0.
function size(value: unknown): number {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof n === 'number' && Number.isFinite(n) && n >= 0 && n < 100_000 ? n : 0;
}

// A count of windows: a whole number from 1 up; anything else counts as one.
function quantity(value: unknown): number {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof n === 'number' && Number.isInteger(n) && n >= 1 && n <= 1000 ? n : 1;
}

// A stamp the case lists sort by: an ISO date-time text; else the import's own time.
function stamp(value: unknown, fallback: string): string {
  return typeof value === 'string' && !Number.isNaN(Date.parse(value)) ? value : fallback;
}

// Control and format characters (NUL, new lines, bidi marks) have no place in stored names.
const unprintable = /[\p{Cc}\p{Cf}]/u;

// The case number names the case's folder ("{number}_{customer}") and is found again by that
// prefix: no separators, nothing Windows shares refuse, no "_" (it would make another number's
// prefix), no white space, not hidden, and short enough for the folder name.
export function isUsableCaseNumber(id: string): boolean {
  return (
    id.length > 0 &&
    id.length <= 64 &&
    !/[\\/:*?"<>|_\s]/u.test(id) &&
    !unprintable.test(id) &&
    !id.startsWith('.') &&
    !id.endsWith('.')
  );
}

// A short label or id kept as it is when it is plain text, else not at all.
function plainText(value: unknown, longest: number): string | undefined {
  const t = text(value)?.trim();
  return t && t.length <= longest && !unprintable.test(t) ? t : undefined;
}

// A window's id as the old edition made it (a UUID or similar); anything else gets a new one, so
// that no id can carry a separator or ".." into whatever later names things after it.
const plainId = (value: unknown): string | undefined => {
  const t = text(value);
  return t && /^[A-Za-z0-9_-]{1,64}$/u.test(t) ? t : undefined;
};

export const customerKey = (name: string, phone: string) => `${name.trim()}|${phone.trim()}`;

// The record array the file holds: an array at the top, or in `records`, `cases` or
// `caseRecords` (the first that holds one).
export function readLegacyFile(fileText: string): unknown[] {
  // Saved as UTF-16 ("Unicode" in some editors) and read as UTF-8: every other byte is a NUL.
  if (fileText.includes('\u0000')) {
    throw new StorageError('檔案是 UTF-16 編碼，請在文字編輯器另存為 UTF-8 後再選擇', 'io');
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(fileText.replace(/^\uFEFF/, ''));
  } catch {
    throw new StorageError('檔案不是合法的 JSON', 'io');
  }
  if (Array.isArray(parsed)) return parsed;
  if (isObject(parsed)) {
    for (const field of ['records', 'cases', 'caseRecords']) {
      const found = parsed[field];
      if (Array.isArray(found)) return found;
    }
  }
  throw new StorageError('找不到案件陣列；請用 README 裡的 Console 指令重新匯出', 'io');
}

function windowsOf(estimate: Json): CaseWindow[] {
  const windows: CaseWindow[] = [];
  let highest = 0;
  for (const room of list(estimate.rooms)) {
    if (!isObject(room)) continue;
    const roomName = plainText(room.name, 100) ?? '';
    for (const raw of list(room.windows)) {
      if (!isObject(raw)) continue;
      const requirement = isObject(raw.requirement) ? raw.requirement : {};
      const given = plainText(raw.code, 20);
      const number = /^W(\d+)$/.exec(given ?? '')?.[1];
      if (number) highest = Math.max(highest, Number(number));
      const code = given ?? `W${String(++highest).padStart(2, '0')}`;
      windows.push(
        newCaseWindow({
          id: plainId(raw.id) ?? newId(),
          code,
          name: plainText(raw.name, 100) ?? '一般窗',
          room: roomName,
          windowType: oneOf(windowTypes, raw.windowType, 'standard'),
          curtainType: curtainTypes.includes(raw.curtainType as never)
            ? (raw.curtainType as CaseWindow['curtainType'])
            : null,
          widthCm: size(raw.widthCm),
          heightCm: size(raw.heightCm),
          quantity: quantity(raw.quantity),
          installMethod: oneOf(installMethods, requirement.install, 'unknown'),
          operation: oneOf(operationModes, requirement.operation, 'undecided'),
          isFloorToCeiling: yes(raw.isFloorToCeiling),
          hasCurtainBox: yes(raw.hasCurtainBox),
          boxWidthCm: size(raw.boxWidthCm),
          boxDepthCm: size(raw.boxDepthCm),
          hasInterference: yes(raw.hasInterference),
          needsMotorControl: yes(raw.needsMotorControl),
          note: textOr(raw.note, ''),
          photos: [],
        }),
      );
    }
  }
  return windows;
}

// Converts the records in order; the clock stamps what the file leaves without a date.
export function planLegacyImport(
  records: readonly unknown[],
  clock: () => string = nowStamp,
): LegacyPlan {
  const plan: LegacyPlan = { customers: [], cases: [], skipped: [] };
  const byKey = new Map<string, Customer>();
  for (const raw of records) {
    const record = isObject(raw) ? raw : {};
    const rawId = record.id;
    const id = (
      typeof rawId === 'number' && Number.isFinite(rawId) ? String(rawId) : (text(rawId) ?? '')
    ).trim();
    const estimate = isObject(record.estimate) ? record.estimate : {};
    const person = isObject(estimate.customer) ? estimate.customer : {};
    const name = text(person.name)?.trim() ?? '';
    if (!id || !name) {
      plan.skipped.push({ id: id || '(無案號)', reason: missingNumberOrName });
      continue;
    }
    if (!isUsableCaseNumber(id)) {
      plan.skipped.push({ id: Array.from(id).slice(0, 64).join(''), reason: unusableNumber });
      continue;
    }
    const now = clock();
    const createdAt = stamp(record.createdAt, now);
    const updatedAt = stamp(record.updatedAt, createdAt);
    const phone = textOr(person.phone, '');
    const key = customerKey(name, phone);
    let customer = byKey.get(key);
    if (!customer) {
      customer = newCustomer({
        name,
        phone,
        lineName: textOr(person.lineName, ''),
        email: textOr(person.email, ''),
        address: textOr(person.area, ''),
        note: textOr(person.note, ''),
        createdAt,
        updatedAt,
      });
      byKey.set(key, customer);
      plan.customers.push({ key, customer });
    }
    const windows = windowsOf(estimate);
    const title = text(person.projectName)?.trim() || `${name} 窗簾`;
    const fresh = newCaseRecord(
      {
        id,
        customerId: customer.id,
        title,
        address: textOr(person.area, ''),
        assignedTo: textOr(record.assignedTo, ''),
        windows,
        estimateId: text(record.estimateId) ?? null,
        // A status the screens do not know would leave the case without a column on the board.
        status: oneOf(caseStatuses, record.status, 'new'),
      },
      createdAt,
    );
    const caseRecord: CaseRecord = {
      ...fresh,
      factoryOrderStatus: oneOf(
        factoryOrderStatuses,
        record.factoryOrderStatus,
        fresh.factoryOrderStatus,
      ),
      factoryName: textOr(record.factoryName, fresh.factoryName),
      factoryOrderNumber: textOr(record.factoryOrderNumber, fresh.factoryOrderNumber),
      factoryOrderDate: text(record.factoryOrderDate) ?? fresh.factoryOrderDate,
      measurementStatus: oneOf(
        measurementStatuses,
        record.measurementStatus,
        fresh.measurementStatus,
      ),
      measurementDate: text(record.measurementDate) ?? fresh.measurementDate,
      measurementNote: textOr(record.measurementNote, fresh.measurementNote),
      installationStatus: oneOf(
        installationStatuses,
        record.installationStatus,
        fresh.installationStatus,
      ),
      installationDate: text(record.installationDate) ?? fresh.installationDate,
      installationTime: textOr(record.installationTime, fresh.installationTime),
      internalNote: textOr(record.internalNote, fresh.internalNote),
      windowOrderItems: expandOrderItems(windows),
      updatedAt,
    };
    plan.cases.push({ record: caseRecord, customerKey: key });
  }
  return plan;
}

// The numbers the folder's cases already use: a folder is named "{number}" or "{number}_{name}",
// and a number may itself hold "_" when the program made it, so every prefix before a "_" counts.
async function numbersInUse(repo: CaseRepository): Promise<Set<string>> {
  const taken = new Set<string>();
  for (const name of await repo.listCaseFolders()) {
    taken.add(name);
    for (let at = name.indexOf('_'); at > 0; at = name.indexOf('_', at + 1))
      taken.add(name.slice(0, at));
  }
  return taken;
}

// What importing the plan into the folder would do, read but not written.
export type LegacyPreview = {
  customersNew: number;
  customersMatched: number;
  casesToCreate: number;
  skipped: LegacySkip[];
};

export async function previewLegacyImport(
  repo: CaseRepository,
  plan: LegacyPlan,
): Promise<LegacyPreview> {
  const stored = new Set(
    (await repo.loadCustomers()).customers.map((c) => customerKey(c.name, c.phone)),
  );
  const customersNew = plan.customers.filter(({ key }) => !stored.has(key)).length;
  const skipped = [...plan.skipped];
  const taken = await numbersInUse(repo);
  let casesToCreate = 0;
  for (const { record } of plan.cases) {
    if (taken.has(record.id)) {
      skipped.push({ id: record.id, reason: numberExists });
    } else {
      casesToCreate++;
    }
    taken.add(record.id);
  }
  return {
    customersNew,
    customersMatched: plan.customers.length - customersNew,
    casesToCreate,
    skipped,
  };
}

// A case folder that is there without its case.json.
async function isUnfinished(repo: CaseRepository, folder: string): Promise<boolean> {
  const inCases = `${casesFolder}/${folder}`;
  return (
    (await repo.storage.exists(inCases)) &&
    !(await repo.storage.exists(`${inCases}/${caseFileName}`))
  );
}

// Writes as it goes: the customer book once, then each case; a failure part way leaves what was
// written, and importing the same file again finishes the rest. `caseFiles` writes whatever else
// a case brings (its files) into its folder before its case.json, so a case is listed only once
// it is whole; a folder of the case's own name left without case.json by a failed import is an
// unfinished case of this import, finished the next time rather than skipped.
export async function applyLegacyImport<C extends PlannedCase>(
  repo: CaseRepository,
  plan: LegacyPlan<C>,
  onProgress?: (done: number, total: number) => void,
  caseFiles?: (folder: string, planned: C) => Promise<void>,
): Promise<LegacyImportResult> {
  const book = await repo.loadCustomers();
  const storedByKey = new Map(
    book.customers.map((c) => [customerKey(c.name, c.phone), c] as const),
  );
  const fresh = plan.customers
    .filter(({ key }) => !storedByKey.has(key))
    .map(({ customer }) => customer);
  if (fresh.length > 0) await repo.saveCustomers([...book.customers, ...fresh], book.updatedAt);
  const chosen = new Map(
    plan.customers.map(({ key, customer }) => [key, storedByKey.get(key) ?? customer]),
  );

  const result: LegacyImportResult = {
    customersCreated: fresh.length,
    customersMatched: plan.customers.length - fresh.length,
    casesCreated: 0,
    casesSkipped: [...plan.skipped],
  };
  const taken = await numbersInUse(repo);
  let done = 0;
  for (const planned of plan.cases) {
    const { record, customerKey: key } = planned;
    onProgress?.(done++, plan.cases.length);
    const customer = chosen.get(key);
    const folder = caseFolderName(record.id, customer?.name ?? '');
    if (taken.has(record.id) && !(caseFiles && (await isUnfinished(repo, folder)))) {
      result.casesSkipped.push({ id: record.id, reason: numberExists });
      continue;
    }
    const saved = { ...record, customerId: customer?.id ?? record.customerId };
    await caseFiles?.(folder, planned);
    // Its own stamp, so that it sorts among the folder's cases by its old date.
    await repo.addNewCase(saved, customer?.name ?? '', record.updatedAt);
    taken.add(record.id);
    result.casesCreated++;
  }
  onProgress?.(done, plan.cases.length);
  return result;
}

// The whole import at once: read, convert, write.
export async function importLegacyCases(
  repo: CaseRepository,
  fileText: string,
): Promise<LegacyImportResult> {
  return applyLegacyImport(repo, planLegacyImport(readLegacyFile(fileText)));
}
