// How the case's fields are named to the user where the editor has to list them.
import type { CaseRecord } from '../../core/records';
import type { IndustryTemplate } from '../../core/templates';

const fieldLabels: Partial<Record<keyof CaseRecord, string>> = {
  customerId: '客戶',
  title: '案名',
  address: '地址',
  status: '階段',
  assignedTo: '負責人',
  budget: '預算',
  quotedAmount: '報價金額',
  nextAction: '下一步',
  internalNote: '內部備註',
  windowOrderItems: '下單項目',
  attachments: '附件',
  quotes: '報價',
  measurementStatus: '丈量狀態',
  measurementDate: '丈量日期',
  measurementNote: '丈量備註',
  factoryOrderStatus: '下單狀態',
  factoryName: '工廠',
  factoryOrderNumber: '工廠單號',
  factoryOrderDate: '下單日期',
  installationStatus: '安裝狀態',
  installationDate: '安裝日期',
  installationTime: '安裝時間',
};

export function caseFieldLabel(field: string, template: IndustryTemplate): string {
  if (field === 'windows') return template.itemLabel;
  return fieldLabels[field as keyof CaseRecord] ?? field;
}
