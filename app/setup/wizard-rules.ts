// What the setup wizard makes of the user's typing.
import type { CaseStatus } from '../../core/records';

export const wizardSteps = ['資料夾', '公司', '行業', '階段', '人員與工廠', '完成'] as const;

// Case numbers read PREFIX-date-sequence, so the prefix keeps to upper-case letters and digits.
export function prefixCharacters(text: string): string {
  return text.toUpperCase().replace(/[^A-Z0-9]/g, '');
}

// A first prefix stays short; the settings page allows longer ones.
export function cleanPrefix(text: string): string {
  return prefixCharacters(text).slice(0, 6);
}

export function listFromText(text: string): string[] {
  return text
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '');
}

// A label of blanks would show as nothing; it means "keep the default" as much as an empty one.
export function typedLabels(
  labels: Partial<Record<CaseStatus, string>>,
): Partial<Record<CaseStatus, string>> {
  return Object.fromEntries(Object.entries(labels).filter(([, label]) => label?.trim()));
}

export type SettingsSummary = {
  companyName: string;
  templateName: string;
  hasLogo: boolean;
  statusLabels: Partial<Record<CaseStatus, string>>;
  hiddenStatuses: readonly CaseStatus[];
  staffText: string;
  factoryText: string;
};

export function settingsSummary(summary: SettingsSummary): string {
  const parts = [
    summary.companyName.trim() || '公司名稱',
    summary.templateName,
    ...(summary.hasLogo ? ['logo.png'] : []),
    `${Object.keys(typedLabels(summary.statusLabels)).length} 個階段改名`,
    `${summary.hiddenStatuses.length} 個隱藏階段`,
    `${listFromText(summary.staffText).length} 位負責人`,
    `${listFromText(summary.factoryText).length} 間工廠`,
  ];
  return `settings.json（${parts.join('、')}）`;
}
