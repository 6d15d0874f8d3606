// The views of the main window. No router: the current view is state of the window.
export type ViewName =
  'cases' | 'case' | 'measure' | 'schedule' | 'customers' | 'orders' | 'settings' | 'help';

// The settings page may open at one of its sections.
export type SettingsSection = 'legacy-import';

export type View =
  | { name: Exclude<ViewName, 'case' | 'settings'> }
  | { name: 'settings'; section?: SettingsSection }
  | { name: 'case'; caseId: string };

// The name of each view as the side bar shows it (the cases button adds its count).
export const viewTitles: Record<Exclude<ViewName, 'case'>, string> = {
  cases: '案件',
  measure: '快速丈量',
  schedule: '行程',
  customers: '客戶',
  orders: '下單資料庫',
  settings: '設定',
  help: '說明',
};

// The first demo case, so that ?view=case shows something in the demo.
export const sampleCaseId = 'VSC-20260910-0001';

const plainViews = ['measure', 'customers', 'orders', 'settings', 'schedule', 'help'] as const;

export function initialView(search: string): View {
  const wanted = new URLSearchParams(search).get('view');
  if (wanted === 'case') return { name: 'case', caseId: sampleCaseId };
  const plain = plainViews.find((name) => name === wanted);
  return { name: plain ?? 'cases' };
}
