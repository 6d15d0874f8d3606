// The business records as they are stored in the data folder, the labels shown for their values,
// and the identifiers and stamps they carry.
type RandomSource = {
  randomUUID?: () => string;
  getRandomValues?: <T extends ArrayBufferView>(array: T) => T;
};

function randomSource(): RandomSource | undefined {
  return (globalThis as { crypto?: RandomSource }).crypto;
}

function randomBase36(length: number): string {
  let text = '';
  while (text.length < length) text += Math.floor(Math.random() * 36).toString(36);
  return text;
}

export function newId(): string {
  const crypto = randomSource();
  if (typeof crypto?.randomUUID === 'function') return crypto.randomUUID();
  return `id-${Date.now().toString(36)}-${randomBase36(8)}`;
}

// For photo, attachment and hand-made order-line entries, which must be UUIDs even where the
// web view offers no randomUUID (pages outside a secure context).
export function randomUuid(): string {
  const crypto = randomSource();
  if (typeof crypto?.randomUUID === 'function') return crypto.randomUUID();
  const bytes = new Uint8Array(16);
  if (typeof crypto?.getRandomValues === 'function') crypto.getRandomValues(bytes);
  else for (let i = 0; i < bytes.length; i++) bytes[i] = Math.floor(Math.random() * 256);
  bytes[6] = ((bytes[6] ?? 0) & 0x0f) | 0x40;
  bytes[8] = ((bytes[8] ?? 0) & 0x3f) | 0x80;
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function nowStamp(): string {
  return new Date().toISOString();
}

export const currentSchemaVersion = 1;

export const caseStatuses = [
  'new',
  'measurement-pending',
  'measurement-scheduled',
  'measured',
  'factory-pending',
  'factory-ordered',
  'in-production',
  'installation-scheduled',
  'installed',
  'closed',
  'cancelled',
] as const;
export type CaseStatus = (typeof caseStatuses)[number];

export const caseStatusLabels: Record<CaseStatus, string> = {
  new: '新案件',
  'measurement-pending': '待安排丈量',
  'measurement-scheduled': '已安排丈量',
  measured: '已完成丈量',
  'factory-pending': '待工廠下單',
  'factory-ordered': '已下單工廠',
  'in-production': '工廠製作中',
  'installation-scheduled': '已安排安裝',
  installed: '已完成安裝',
  closed: '已結案',
  cancelled: '已取消',
};

export const factoryOrderStatuses = ['not-ordered', 'ordered', 'confirmed'] as const;
export type FactoryOrderStatus = (typeof factoryOrderStatuses)[number];
export const factoryOrderStatusLabels: Record<FactoryOrderStatus, string> = {
  'not-ordered': '尚未下單',
  ordered: '已送出下單',
  confirmed: '工廠已確認',
};

export const measurementStatuses = ['pending', 'scheduled', 'completed'] as const;
export type MeasurementStatus = (typeof measurementStatuses)[number];
export const measurementStatusLabels: Record<MeasurementStatus, string> = {
  pending: '尚未安排',
  scheduled: '已安排丈量',
  completed: '已完成丈量',
};

export const installationStatuses = ['pending', 'scheduled', 'completed'] as const;
export type InstallationStatus = (typeof installationStatuses)[number];
export const installationStatusLabels: Record<InstallationStatus, string> = {
  pending: '尚未安排',
  scheduled: '已安排安裝',
  completed: '已完成安裝',
};

export const curtainTypes = [
  'fabric',
  'sheer',
  'double',
  'wave',
  'roller',
  'zebra',
  'honeycomb',
  'wood-blind',
  'roman',
  'motorized',
  'undecided',
] as const;
export type CurtainType = (typeof curtainTypes)[number];
export const curtainTypeLabels: Record<CurtainType, string> = {
  fabric: '布簾',
  sheer: '紗簾',
  double: '布＋紗雙層',
  wave: '蛇形簾',
  roller: '捲簾',
  zebra: '調光簾',
  honeycomb: '蜂巢簾',
  'wood-blind': '木百葉',
  roman: '羅馬簾',
  motorized: '電動簾',
  undecided: '未定',
};
// How a window without a chosen curtain type is shown: in summaries, and in table cells.
export const noCurtainTypeSummary = '簾型未定';
export const noCurtainTypeCell = '—';

export const windowTypes = [
  'standard',
  'floor',
  'corner',
  'l-shape',
  'bay',
  'tall',
  'other',
] as const;
export type WindowType = (typeof windowTypes)[number];
export const windowTypeLabels: Record<WindowType, string> = {
  standard: '一般窗',
  floor: '落地窗',
  corner: '轉角窗',
  'l-shape': 'L 型窗',
  bay: '凸窗',
  tall: '挑高窗',
  other: '其他',
};

export const installMethods = ['inside', 'outside', 'wall', 'ceiling', 'box', 'unknown'] as const;
export type InstallMethod = (typeof installMethods)[number];
export const installMethodLabels: Record<InstallMethod, string> = {
  inside: '窗框內',
  outside: '窗框外',
  wall: '牆面',
  ceiling: '天花板',
  box: '窗簾盒',
  unknown: '未定',
};

export const operationModes = ['manual', 'cord', 'electric', 'smart', 'undecided'] as const;
export type OperationMode = (typeof operationModes)[number];
export const operationModeLabels: Record<OperationMode, string> = {
  manual: '手拉',
  cord: '拉繩',
  electric: '電動',
  smart: '智慧控制',
  undecided: '未定',
};

// Also the categories of the order library, in this order.
export const orderItemTypes = ['track', 'fabric', 'sewing', 'system', 'motor'] as const;
export type OrderItemType = (typeof orderItemTypes)[number];
export const orderItemTypeLabels: Record<OrderItemType, string> = {
  track: '軌道',
  fabric: '布料',
  sewing: '車縫',
  system: '系統簾',
  motor: '馬達',
};

export const photoCategories = [
  'front',
  'left',
  'right',
  'top',
  'obstacle',
  'sketch',
  'other',
] as const;
export type PhotoCategory = (typeof photoCategories)[number];
export const photoCategoryLabels: Record<PhotoCategory, string> = {
  front: '正面',
  left: '左側',
  right: '右側',
  top: '上方／窗簾盒',
  obstacle: '干涉物',
  sketch: '手繪草圖',
  other: '其他',
};

export type QuoteDefaults = {
  phone: string;
  address: string;
  taxId: string;
  bankInfo: string;
  paymentTerms: string;
  taxRateBasisPoints: number;
  validDays: number;
};

export type SigningSettings = {
  serviceUrl: string;
  apiKey: string;
};

export type Industry = 'curtain' | 'generic';

export type Settings = {
  schemaVersion: number;
  companyName: string;
  // As stored; read it through templateFor, which treats anything unknown as curtain.
  industry: string;
  logoPath: string | null;
  caseNumberPrefix: string;
  statusLabels: Partial<Record<CaseStatus, string>>;
  hiddenStatuses: CaseStatus[];
  assignees: string[];
  factories: string[];
  createdAt: string;
  updatedAt: string;
  quoteDefaults?: QuoteDefaults;
  signing?: SigningSettings;
};

export type Customer = {
  id: string;
  name: string;
  phone: string;
  lineName: string;
  email: string;
  address: string;
  source: string;
  note: string;
  createdAt: string;
  updatedAt: string;
};

export type CasePhoto = {
  id: string;
  relativePath: string;
  fileName: string;
  mimeType: string;
  size: number;
  note: string;
  createdAt: string;
  category: PhotoCategory;
  width: number;
  height: number;
};

export type CaseAttachment = {
  id: string;
  relativePath: string;
  fileName: string;
  mimeType: string;
  size: number;
  note: string;
  createdAt: string;
};

export type CaseWindow = {
  id: string;
  name: string;
  room: string;
  windowType: WindowType;
  curtainType: CurtainType | null;
  widthCm: number;
  heightCm: number;
  quantity: number;
  installMethod: InstallMethod;
  operation: OperationMode;
  isFloorToCeiling: boolean;
  hasCurtainBox: boolean;
  boxWidthCm: number;
  boxDepthCm: number;
  hasInterference: boolean;
  needsMotorControl: boolean;
  note: string;
  photos: CasePhoto[];
  code: string;
};

export type WindowOrderItem = {
  id: string;
  windowId: string;
  type: OrderItemType;
  label: string;
  supplierName: string;
  supplierNote: string;
  orderNumber: string;
  ordered: boolean;
  orderedAt: string | null;
  received: boolean;
  receivedAt: string | null;
  libraryItemId?: string | null;
  productName?: string;
  brand?: string;
  series?: string;
  productCode?: string;
  colorCode?: string;
  unit?: string;
  quantity?: number | null;
};

// Quotes live inside case.json; their rules and labels are in quotes/.
export type QuoteStatus = 'draft' | 'sent' | 'accepted' | 'void';

export type QuoteItem = {
  id: string;
  windowId: string | null;
  name: string;
  spec: string;
  unit: string;
  quantity: number;
  unitPrice: number;
  lineTotal: number;
  libraryItemId?: string;
  libraryOriginalSpec?: string;
  libraryPricePending?: boolean;
  librarySourceNote?: string;
};

export type SignatureMethod = 'in-person' | 'line';

export type QuoteSignature = {
  method: SignatureMethod;
  signerName: string;
  signedAt: string;
  imagePath: string;
  acceptedTerms: string[];
};

// "replaced": the quote was signed in person while the link was open, so the link no longer counts.
export type SignRequestStatus = 'pending' | 'signed' | 'expired' | 'revoked' | 'replaced';

export type SignRequest = {
  id: string;
  url: string;
  expiresAt: string;
  status: SignRequestStatus;
  createdAt: string;
};

export type Quote = {
  id: string;
  number: string;
  title: string;
  status: QuoteStatus;
  items: QuoteItem[];
  discount: number;
  taxRateBasisPoints: number;
  subtotal: number;
  taxAmount: number;
  total: number;
  validUntil: string | null;
  paymentTerms: string;
  notes: string;
  signature: QuoteSignature | null;
  signRequest?: SignRequest;
  createdAt: string;
  updatedAt: string;
};

export type CaseRecord = {
  schemaVersion: number;
  id: string;
  customerId: string;
  estimateId: string | null;
  title: string;
  address: string;
  status: CaseStatus;
  assignedTo: string;
  budget: number | null;
  quotedAmount: number | null;
  factoryOrderStatus: FactoryOrderStatus;
  factoryName: string;
  factoryOrderNumber: string;
  factoryOrderDate: string | null;
  measurementStatus: MeasurementStatus;
  measurementDate: string | null;
  measurementNote: string;
  installationStatus: InstallationStatus;
  installationDate: string | null;
  installationTime: string;
  nextAction: string;
  internalNote: string;
  windows: CaseWindow[];
  windowOrderItems: WindowOrderItem[];
  attachments: CaseAttachment[];
  createdAt: string;
  updatedAt: string;
  // Absent in cases that never had a quote; read it through caseQuotes.
  quotes?: Quote[];
};

export function caseQuotes(record: Pick<CaseRecord, 'quotes'>): Quote[] {
  return record.quotes ?? [];
}

// An entry of order-library.json, or a catalogue row merged in (see quotes/).
export type OrderLibraryItem = {
  id: string;
  type: OrderItemType;
  supplierName: string;
  brand: string;
  series: string;
  productName: string;
  productCode: string;
  colorCode: string;
  unit: string;
  orderSpec: string;
  note: string;
  // Absent on items made by hand until the price field is first edited.
  publicListPrice?: number | null;
  publicListPriceUnit?: string;
  active: boolean;
  createdAt: string;
  updatedAt: string;
};
