import {
  type ComponentType,
  lazy,
  type ReactNode,
  Suspense,
  startTransition,
  useCallback,
  useRef,
  useState,
} from 'react';
import { CaseList } from '../../casework/cases/CaseList';
import { useStore } from '../../state/AppProvider';
import { Notices } from './Notices';
import { offeredView } from './navigation';
import { ScreenFault } from './ScreenFault';
import { SideBar } from './SideBar';
import { initialView, type View } from './views';
import './shell.css';

// Only the case list, the first screen, is in the page's first script; the others load when
// first opened, so start-up parses and keeps less.
const lazyScreen = <Name extends string, Props>(
  load: () => Promise<Record<Name, ComponentType<Props>>>,
  name: Name,
) => lazy(() => load().then((module) => ({ default: module[name] })));
const CaseEditor = lazyScreen(() => import('../../casework/editor/CaseEditor'), 'CaseEditor');
const CustomerList = lazyScreen(
  () => import('../../casework/customers/CustomerList'),
  'CustomerList',
);
const MeasureScreen = lazyScreen(
  () => import('../../casework/measure/MeasureScreen'),
  'MeasureScreen',
);
const ScheduleScreen = lazyScreen(
  () => import('../../casework/schedule/ScheduleScreen'),
  'ScheduleScreen',
);
const OrderLibraryScreen = lazyScreen(
  () => import('../../quotes/library/OrderLibraryScreen'),
  'OrderLibraryScreen',
);
const HelpPage = lazyScreen(() => import('../help/HelpPage'), 'HelpPage');
const SettingsPage = lazyScreen(() => import('../settings/SettingsPage'), 'SettingsPage');

type LeaveGuard = (() => boolean) | null;

function CurrentView({
  view,
  onOpen,
  onGuard,
}: {
  view: View;
  onOpen: (view: View) => void;
  onGuard: (guard: LeaveGuard) => void;
}) {
  const { root, notify } = useStore();
  const openCase = (caseId: string) => onOpen({ name: 'case', caseId });
  switch (view.name) {
    case 'help':
      return <HelpPage root={root} onError={(message) => notify(message, 'error')} />;
    case 'case':
      return (
        <CaseEditor
          caseId={view.caseId}
          onBack={() => onOpen({ name: 'cases' })}
          onGuard={onGuard}
        />
      );
    case 'cases':
      return (
        <CaseList
          onOpenCase={openCase}
          onImportLegacy={() => onOpen({ name: 'settings', section: 'legacy-import' })}
        />
      );
    case 'customers':
      return <CustomerList onOpenCase={openCase} />;
    case 'measure':
      return <MeasureScreen />;
    case 'orders':
      return <OrderLibraryScreen />;
    case 'schedule':
      return <ScheduleScreen onOpenCase={openCase} />;
    case 'settings':
      return <SettingsPage onGuard={onGuard} section={view.section} />;
  }
}

// The update banner takes the top row when an update is offered.
export function MainLayout({ banner }: { banner?: ReactNode }) {
  const { settings } = useStore();
  const [view, setView] = useState<View>(() =>
    offeredView(initialView(window.location.search), settings),
  );
  // A screen holding unsaved edits may stop the side bar from switching away.
  const guard = useRef<LeaveGuard>(null);
  const onGuard = useCallback((next: LeaveGuard) => {
    guard.current = next;
  }, []);
  // A screen not loaded yet keeps the one before in sight until it is ready, rather than show
  // the loading text, which React would hold for at least 300 ms.
  const open = useCallback((next: View) => startTransition(() => setView(next)), []);
  const leaveFor = (next: View) => {
    if (guard.current && !guard.current()) return;
    open(next);
  };
  return (
    <div className="shell">
      {banner}
      <div className="shell__body">
        <SideBar view={view} onSelect={leaveFor} />
        <main className="shell__view">
          {/* Screens other than the case list load when first opened. One boundary for them all:
              one already shown keeps the screen before in sight while the next loads. */}
          <Suspense fallback={<p className="shell__loading">載入中…</p>}>
            {/* A new view, or another case, starts with fresh local state and no fault. */}
            <ScreenFault key={view.name === 'case' ? `case:${view.caseId}` : view.name}>
              <CurrentView view={view} onOpen={open} onGuard={onGuard} />
            </ScreenFault>
          </Suspense>
        </main>
      </div>
      <Notices />
    </div>
  );
}
