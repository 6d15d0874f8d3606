// Rules of the quick measurement screen: reading sizes as typed on site, the form that carries
// the curtain details over from one window to the next, and the texts the screen reports.
import {
  type CaseWindow,
  type CurtainType,
  curtainTypeLabels,
  type InstallMethod,
  installMethodLabels,
  noCurtainTypeSummary,
  type OperationMode,
  type WindowType,
} from '../../core/records';
import type { PickedFile } from '../files/file-rules';

export type SizeUnit = 'cm' | 'mm';

export const unitWords: Record<SizeUnit, string> = { cm: '公分', mm: '毫米' };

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

export function initialInput(): MeasurementInput {
  return {
    room: '客廳',
    name: '',
    width: '',
    height: '',
    unit: 'cm',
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

// Half up, and first rid of binary noise so that 1.0005 rounds like it reads.
function roundTo3(value: number): number {
  const scaled = Number((value * 1000).toPrecision(15));
  return Math.round(scaled) / 1000 + 0;
}

// Without an exponent, whatever the size.
function plainNumber(value: number): string {
  return value.toLocaleString('en-US', { useGrouping: false, maximumFractionDigits: 3 });
}

const normalised = (text: string) => text.normalize('NFKC').trim();
const sizePattern = /^[0-9]+(\.[0-9]+)?$/;

export function parseSize(text: string, unit: SizeUnit): number {
  const typed = normalised(text);
  if (!sizePattern.test(typed)) throw new Error('請輸入有效的正數尺寸');
  const value = unit === 'mm' ? Number(typed) / 10 : Number(typed);
  if (!Number.isFinite(value) || value <= 0) throw new Error('尺寸必須大於零');
  const rounded = roundTo3(value);
  if (rounded === 0) throw new Error('尺寸過小，請確認輸入單位');
  return rounded;
}

export function parseOptionalSize(text: string, unit: SizeUnit, label: string): number {
  if (text.trim() === '') return 0;
  try {
    return parseSize(text, unit);
  } catch {
    throw new Error(`${label}請輸入有效的正數，或留空`);
  }
}

export function parseQuantity(text: string | undefined): number {
  const typed = normalised(text ?? '');
  if (typed === '') return 1;
  const value = Number(typed);
  if (!/^[0-9]+$/.test(typed) || !(value >= 1)) throw new Error('數量請輸入 1 以上的整數');
  return value;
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

export function formatSize(cm: number, unit: SizeUnit): string {
  if (cm === 0) return '';
  return plainNumber(roundTo3(unit === 'mm' ? cm * 10 : cm));
}

const sizeTexts = ['width', 'height', 'boxWidth', 'boxDepth'] as const;

// Converts what has been typed so far; a text that is no number yet is left for the user.
export function switchUnit(input: MeasurementInput, unit: SizeUnit): MeasurementInput {
  if (unit === input.unit) return input;
  const factor = unit === 'mm' ? 10 : 0.1;
  const next = { ...input, unit };
  for (const key of sizeTexts) {
    const typed = normalised(input[key]);
    if (typed === '') continue;
    const value = Number(typed);
    if (!Number.isFinite(value)) continue;
    next[key] = plainNumber(roundTo3(value * factor));
  }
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
