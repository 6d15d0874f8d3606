// The two built-in trades. A data folder stores only the id; everything else lives here.
import { expandOrderItems } from './order-items';
import type { CaseStatus, CaseWindow, Industry, WindowOrderItem } from './records';

export type IndustryTemplate = {
  id: Industry;
  name: string;
  description: string;
  itemLabel: string;
  itemLabelPlural: string;
  itemCodePrefix: string;
  curtainFields: boolean;
  // Null where order lines are added by hand.
  expandOrderItems: ((windows: CaseWindow[]) => WindowOrderItem[]) | null;
  defaultStatusLabels: Partial<Record<CaseStatus, string>>;
  defaultHiddenStatuses: CaseStatus[];
  roomPresets: string[];
  progressLabels: { measure: string; factory: string; install: string };
  examples: { caseTitle: string; nextAction: string };
};

export const curtainTemplate: IndustryTemplate = {
  id: 'curtain',
  name: '窗簾',
  description: '窗戶逐一登錄尺寸、窗型、窗簾類型；下單項目自動展開為軌道、布料、車縫、馬達。',
  itemLabel: '窗戶',
  itemLabelPlural: '面窗',
  itemCodePrefix: 'W',
  curtainFields: true,
  expandOrderItems,
  defaultStatusLabels: {},
  defaultHiddenStatuses: [],
  roomPresets: ['客廳', '主臥', '次臥', '小孩房', '書房', '餐廳', '廚房', '浴室', '陽台', '其他'],
  progressLabels: { measure: '丈量', factory: '工廠下單', install: '安裝' },
  examples: { caseTitle: '例：王宅全室窗簾', nextAction: '例：週三前回覆布樣' },
};

export const genericTemplate: IndustryTemplate = {
  id: 'generic',
  name: '通用（木工、水電、油漆、其他）',
  description: '項目只記名稱、空間、數量、規格；下單清單手動新增。階段名稱請依你的流程調整。',
  itemLabel: '項目',
  itemLabelPlural: '個項目',
  itemCodePrefix: 'I',
  curtainFields: false,
  expandOrderItems: null,
  defaultStatusLabels: {
    'measurement-pending': '待勘場',
    'measurement-scheduled': '已約勘場',
    measured: '已勘場',
    'factory-pending': '待叫料',
    'factory-ordered': '已叫料',
    'in-production': '施工中',
    'installation-scheduled': '已排驗收',
    installed: '已驗收',
  },
  defaultHiddenStatuses: [],
  roomPresets: ['客廳', '主臥', '次臥', '廚房', '浴室', '陽台', '玄關', '全室', '其他'],
  progressLabels: { measure: '勘場', factory: '叫料／下單', install: '施工與驗收' },
  examples: { caseTitle: '例：陳宅廚房水電重拉', nextAction: '例：週三前報價給客戶' },
};

export const industryTemplates: readonly IndustryTemplate[] = [curtainTemplate, genericTemplate];

export function templateFor(industry: string | null | undefined): IndustryTemplate {
  return industry === genericTemplate.id ? genericTemplate : curtainTemplate;
}
