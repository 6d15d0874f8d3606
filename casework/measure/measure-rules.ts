// Rules of the quick measurement screen: the cases it offers, the form that carries the curtain
// details over from one window to the next, what it refuses or asks about before a window is
// stored, and the texts the screen reports. Sizes are read as in every other form (core/sizes).
import {
  type CaseRecord,
  type CaseStatus,
  type CaseWindow,
  type CurtainType,
  type Customer,
  curtainTypeLabels,
  type InstallMethod,
  installMethodLabels,
  noCurtainTypeSummary,
  type OperationMode,
  type WindowType,
} from '../../core/records';
import type { CaseEntry } from '../../core/repository';
import {
  convertSizeText,
  formatSize,
  implausibleQuestion,
  implausibleSize,
  labelledReason,
  parseOptionalSize,
  parseQuantity,
  parseSize,
  readOptionalSize,
  readQuantity,
  readSize,
  type SizeUnit,
} from '../../core/sizes';
import type { PickedFile } from '../files/file-rules';

export type MeasurementInput = {
  room: string;
  name: string;
  width: string;
  height: string;
  unit: SizeUnit;
  installMethod: InstallMethod;
  note: string;
  curtainType: CurtainType | null;
  operation: OperationMode;
  quantity: string;
  windowType: WindowType;
  isFloorToCeiling: boolean;
  hasCurtainBox: boolean;
  hasInterference: boolean;
  needsMotorControl: boolean;
  boxWidth: string;
  boxDepth: string;
};

export type MeasuredFields = Omit<CaseWindow, 'id' | 'code' | 'photos'>;

export const roomSuggestions = [
  '客廳',
  '主臥',
  '次臥',
  '小孩房',
  '書房',
  '餐廳',
  '廚房',
  '浴室',
  '陽台',
  '其他',
];

export const photoNote = '快速丈量現場照片';
export const maxPhotoBytes = 20 * 1024 * 1024;
export const maxPhotosPerWindow = 6;

export function initialInput(unit: SizeUnit = 'cm'): MeasurementInput {
  return {
    room: '客廳',
    name: '',
    width: '',
    height: '',
    unit,
    installMethod: 'unknown',
    note: '',
    curtainType: null,
    operation: 'undecided',
    quantity: '1',
    windowType: 'standard',
    isFloorToCeiling: false,
    hasCurtainBox: false,
    hasInterference: false,
    needsMotorControl: false,
    boxWidth: '',
    boxDepth: '',
  };
}

// Room, unit, install method, curtain type and operation are usually the same for the next
// window, so they stay; what belongs to one window goes.
export function inputForNextWindow(input: MeasurementInput): MeasurementInput {
  const fresh = initialInput();
  return {
    ...fresh,
    room: input.room,
    unit: input.unit,
    installMethod: input.installMethod,
    curtainType: input.curtainType,
    operation: input.operation,
  };
}

// The fields that can be refused while they are typed, in the order the form shows them.
export type RefusableField = 'room' | 'width' | 'height' | 'quantity' | 'boxWidth' | 'boxDepth';
export type InputRefusals = Partial<Record<RefusableField, string>>;

export const refusableLabels: Record<RefusableField, string> = {
  room: '房間',
  width: '寬',
  height: '高',
  quantity: '數量',
  boxWidth: '窗簾盒寬',
  boxDepth: '窗簾盒深',
};

// What the form says beside each field as it is typed. An empty width or height is not refused
// here: it was simply not measured yet, and the save button waits for it.
export function inputRefusals(input: MeasurementInput): InputRefusals {
  const refusals: InputRefusals = {};
  if (input.room.trim() === '') refusals.room = '請填寫房間名稱';
  for (const key of ['width', 'height'] as const) {
    if (input[key].trim() === '') continue;
    const reading = readSize(input[key], input.unit);
    if (!reading.ok) refusals[key] = reading.reason;
  }
  const quantity = readQuantity(input.quantity);
  if (!quantity.ok) refusals.quantity = quantity.reason;
  if (input.hasCurtainBox) {
    for (const key of ['boxWidth', 'boxDepth'] as const) {
      const reading = readOptionalSize(input[key], input.unit, refusableLabels[key]);
      if (!reading.ok) refusals[key] = reading.reason;
    }
  }
  return refusals;
}

// "寬：尺寸必須大於零", for the line beside the save button: the first field refused.
export function firstRefusal(refusals: InputRefusals): string | null {
  const order = Object.keys(refusableLabels) as RefusableField[];
  const field = order.find((key) => refusals[key] !== undefined);
  const reason = field && refusals[field];
  return field && reason ? labelledReason(refusableLabels[field], reason) : null;
}

// The question asked before a window whose sizes look typed in the other unit is stored, or null.
export function implausibleSizesQuestion(input: MeasurementInput): string | null {
  const sizes: [string, string][] = [
    ['寬', input.width],
    ['高', input.height],
  ];
  if (input.hasCurtainBox) {
    sizes.push(['窗簾盒寬', input.boxWidth], ['窗簾盒深', input.boxDepth]);
  }
  const lines = sizes
    .map(([label, text]) => implausibleSize(label, text, input.unit))
    .filter((line) => line !== null);
  return lines.length > 0 ? implausibleQuestion(lines) : null;
}

// Field by field in stored order, so the first field in error is the one reported.
export function parseMeasurementInput(input: MeasurementInput): MeasuredFields {
  const room = input.room.trim();
  if (room === '') throw new Error('請填寫房間名稱');
  const name = input.name.trim() || '窗戶';
  const widthCm = parseSize(input.width, input.unit);
  const heightCm = parseSize(input.height, input.unit);
  const installMethod = input.installMethod;
  const note = input.note.trim();
  const windowType = input.windowType;
  const curtainType = input.curtainType;
  const quantity = parseQuantity(input.quantity);
  const operation = input.operation;
  const isFloorToCeiling = input.isFloorToCeiling;
  const hasCurtainBox = input.hasCurtainBox;
  // Sizes typed before the box was unticked are not meant any more.
  const boxWidthCm = hasCurtainBox ? parseOptionalSize(input.boxWidth, input.unit, '窗簾盒寬') : 0;
  const boxDepthCm = hasCurtainBox ? parseOptionalSize(input.boxDepth, input.unit, '窗簾盒深') : 0;
  return {
    room,
    name,
    widthCm,
    heightCm,
    installMethod,
    note,
    windowType,
    curtainType,
    quantity,
    operation,
    isFloorToCeiling,
    hasCurtainBox,
    boxWidthCm,
    boxDepthCm,
    hasInterference: input.hasInterference,
    needsMotorControl: input.needsMotorControl,
  };
}

const sizeTexts = ['width', 'height', 'boxWidth', 'boxDepth'] as const;

// Converts what has been typed so far; a text that is no number yet is left for the user.
export function switchUnit(input: MeasurementInput, unit: SizeUnit): MeasurementInput {
  if (unit === input.unit) return input;
  const next = { ...input, unit };
  for (const key of sizeTexts) next[key] = convertSizeText(input[key], input.unit, unit);
  return next;
}

// Whether the form says anything other than what it was filled with; a change of unit alone
// loses nothing.
export function inputChanged(input: MeasurementInput, filled: MeasurementInput): boolean {
  const compared = switchUnit(input, filled.unit);
  return (Object.keys(filled) as (keyof MeasurementInput)[]).some(
    (key) => compared[key] !== filled[key],
  );
}

export function inputFromWindow(window: CaseWindow, unit: SizeUnit): MeasurementInput {
  return {
    room: window.room,
    name: window.name,
    width: formatSize(window.widthCm, unit),
    height: formatSize(window.heightCm, unit),
    unit,
    installMethod: window.installMethod,
    note: window.note,
    curtainType: window.curtainType,
    operation: window.operation,
    quantity: String(window.quantity),
    windowType: window.windowType,
    isFloorToCeiling: window.isFloorToCeiling,
    hasCurtainBox: window.hasCurtainBox,
    hasInterference: window.hasInterference,
    needsMotorControl: window.needsMotorControl,
    boxWidth: formatSize(window.boxWidthCm, unit),
    boxDepth: formatSize(window.boxDepthCm, unit),
  };
}

// The smallest free number: a window deleted on site leaves its code for the next one.
export function nextWindowCode(windows: Pick<CaseWindow, 'code'>[]): string {
  const taken = new Set(windows.map((window) => window.code));
  for (let n = 1; ; n += 1) {
    const code = `W${String(n).padStart(2, '0')}`;
    if (!taken.has(code)) return code;
  }
}

export function photoFileNameFor(code: string, fileName: string): string {
  return `${code}_${fileName}`;
}

// All or nothing: a refused file in the batch keeps the whole batch out.
export function photoPickError(
  chosen: Pick<PickedFile, 'type' | 'size'>[],
  alreadyThere: number,
): string | null {
  if (chosen.some((file) => !file.type.startsWith('image/') || file.size > maxPhotoBytes)) {
    return '請選擇每張不超過20MB的照片';
  }
  if (alreadyThere + chosen.length > maxPhotosPerWindow) return '每扇窗最多6張照片';
  return null;
}

function sizeWithQuantity(window: CaseWindow, unitText: string): string {
  const text = `${window.widthCm} × ${window.heightCm} ${unitText}`;
  return window.quantity > 1 ? `${text} × ${window.quantity}` : text;
}

export function savedMessage(window: CaseWindow, isUpdate: boolean): string {
  const verb = isUpdate ? '更新' : '儲存';
  return `已${verb} ${window.room}・${window.code}：${sizeWithQuantity(window, '公分')}，${window.photos.length} 張照片`;
}

export function deleteQuestion(window: CaseWindow): string {
  const question = `確定刪除 ${window.code} ${window.room}・${window.name}？`;
  return window.photos.length > 0
    ? `${question}\n連同 ${window.photos.length} 張照片會一起刪除。`
    : question;
}

export function measuredTotals(windows: Pick<CaseWindow, 'quantity'>[]): string {
  if (windows.length === 0) return '尚未丈量';
  const pieces = windows.reduce((sum, window) => sum + window.quantity, 0);
  const rows = `共 ${windows.length} 筆`;
  return pieces === windows.length ? rows : `${rows}，數量合計 ${pieces}`;
}

export function measuredRowTitle(window: CaseWindow): string {
  return `${window.code}\u3000${window.room}・${window.name}`;
}

export function measuredRowDetail(window: CaseWindow): string {
  const curtain = window.curtainType ? curtainTypeLabels[window.curtainType] : noCurtainTypeSummary;
  let text = `${sizeWithQuantity(window, 'cm')}｜${curtain}｜${installMethodLabels[window.installMethod]}`;
  if (window.photos.length > 0) text += `｜${window.photos.length} 張照片`;
  return text;
}

const finishedStatuses: ReadonlySet<CaseStatus> = new Set<CaseStatus>(['closed', 'cancelled']);

export const isFinishedCase = (record: Pick<CaseRecord, 'status'>): boolean =>
  finishedStatuses.has(record.status);

const lowered = (value: unknown) => (typeof value === 'string' ? value.toLowerCase() : '');
const digitsOf = (value: unknown) => (typeof value === 'string' ? value.replace(/\D/g, '') : '');

// The customer book by id, built once per book.
const booksById = new WeakMap<readonly Customer[], Map<string, Customer>>();

function customersById(customers: readonly Customer[]): Map<string, Customer> {
  let byId = booksById.get(customers);
  if (!byId) {
    byId = new Map();
    for (const customer of customers) if (!byId.has(customer.id)) byId.set(customer.id, customer);
    booksById.set(customers, byId);
  }
  return byId;
}

// What a case is found by: its number, title and address, its customer's name and phone (and the
// phone's digits alone), in one lower-case text kept as long as the record and the book live, so
// that a keystroke does not lower-case the whole folder again. A hand-edited case or customer may
// lack a field; it is then not matched on it.
type Searched = { byId: Map<string, Customer>; text: string; phoneDigits: string };
const searchedTexts = new WeakMap<CaseRecord, Searched>();

function searchedOf(record: CaseRecord, byId: Map<string, Customer>): Searched {
  let searched = searchedTexts.get(record);
  if (searched?.byId !== byId) {
    const customer = byId.get(record.customerId);
    const texts = [record.id, record.title, record.address, customer?.name, customer?.phone];
    // A line break keeps a query from matching across two fields: the search box has none.
    searched = {
      byId,
      text: texts.map(lowered).join('\n'),
      phoneDigits: digitsOf(customer?.phone),
    };
    searchedTexts.set(record, searched);
  }
  return searched;
}

export type CaseChoices = { open: CaseEntry[]; finished: CaseEntry[] };

// The cases the selector offers: open ones first, closed and cancelled ones only when asked for,
// each in the order they come (most recently updated first). The selected case is always
// offered, so that a search never makes the selector show another case than the one measured.
export function caseChoices(
  cases: readonly CaseEntry[],
  customers: readonly Customer[],
  searchText: string,
  showFinished: boolean,
  selectedId: string,
): CaseChoices {
  const query = searchText.normalize('NFKC').trim().toLowerCase();
  // Digits alone (dashes and spaces aside) also find the phone however it was stored.
  const digits = digitsOf(query);
  const byPhone = digits.length >= 3 && digits === query.replace(/[\s-]/g, '') ? digits : '';
  const byId = customersById(customers);
  const matches = (record: CaseRecord) => {
    const searched = searchedOf(record, byId);
    return (
      searched.text.includes(query) || (byPhone !== '' && searched.phoneDigits.includes(byPhone))
    );
  };
  const choices: CaseChoices = { open: [], finished: [] };
  for (const entry of cases) {
    const { record } = entry;
    const finished = isFinishedCase(record);
    const offered =
      record.id === selectedId ||
      ((showFinished || !finished) && (query === '' || matches(record)));
    if (offered) (finished ? choices.finished : choices.open).push(entry);
  }
  return choices;
}
