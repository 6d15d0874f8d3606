import type { Settings } from '../../core/records';
import type { View, ViewName } from './views';

export type NavigationButton = { view: Exclude<ViewName, 'case'>; label: string };

// Quick measurement and the order library serve the curtain trade only.
export function navigationButtons(
  settings: Settings | null,
  caseCount: number,
): NavigationButton[] {
  const isCurtain = settings?.industry === 'curtain';
  const buttons: (NavigationButton | false)[] = [
    { view: 'cases', label: `案件 (${caseCount})` },
    isCurtain && { view: 'measure', label: '快速丈量' },
    { view: 'schedule', label: '行程' },
    { view: 'customers', label: '客戶' },
    isCurtain && { view: 'orders', label: '下單資料庫' },
    { view: 'settings', label: '設定' },
    { view: 'help', label: '說明' },
  ];
  return buttons.filter((button) => button !== false);
}

// An open case belongs to the cases button.
export function isCurrent(button: NavigationButton, view: View): boolean {
  return button.view === view.name || (button.view === 'cases' && view.name === 'case');
}
