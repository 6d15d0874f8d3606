import type { Settings } from '../../core/records';
import { type View, type ViewName, viewTitles } from './views';

export type NavigationButton = { view: Exclude<ViewName, 'case'>; label: string };

// Quick measurement and the order library serve the curtain trade only.
export function navigationButtons(
  settings: Settings | null,
  caseCount: number,
): NavigationButton[] {
  const isCurtain = settings?.industry === 'curtain';
  const views: (NavigationButton['view'] | false)[] = [
    'cases',
    isCurtain && 'measure',
    'schedule',
    'customers',
    isCurtain && 'orders',
    'settings',
    'help',
  ];
  return views
    .filter((view) => view !== false)
    .map((view) => ({
      view,
      label: view === 'cases' ? `${viewTitles.cases} (${caseCount})` : viewTitles[view],
    }));
}

// An open case belongs to the cases button.
export function isCurrent(button: NavigationButton, view: View): boolean {
  return button.view === view.name || (button.view === 'cases' && view.name === 'case');
}

// A view named in the address that the folder's trade does not offer (quick measurement in a
// generic folder) opens the case list instead, as the side bar could not lead to it either.
export function offeredView(view: View, settings: Settings | null): View {
  if (view.name === 'case') return view;
  const offered = navigationButtons(settings, 0).some((button) => button.view === view.name);
  return offered ? view : { name: 'cases' };
}
