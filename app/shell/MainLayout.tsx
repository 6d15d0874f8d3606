import { type ReactNode, useState } from 'react';
import { HelpPage } from '../help/HelpPage';
import { useStore } from '../state/AppProvider';
import { Notices } from './Notices';
import { PlaceholderView } from './PlaceholderView';
import { SideBar } from './SideBar';
import { initialView, type View, viewTitles } from './views';
import './shell.css';

function CurrentView({ view, onOpen }: { view: View; onOpen: (view: View) => void }) {
  const { root, notify } = useStore();
  switch (view.name) {
    case 'help':
      return <HelpPage root={root} onError={(message) => notify(message, 'error')} />;
    case 'case':
      return (
        <PlaceholderView title={`案件 ${view.caseId}`} onBack={() => onOpen({ name: 'cases' })} />
      );
    default:
      return <PlaceholderView title={viewTitles[view.name]} />;
  }
}

// The update banner takes the top row when an update is offered.
export function MainLayout({ banner }: { banner?: ReactNode }) {
  const [view, setView] = useState<View>(() => initialView(window.location.search));
  return (
    <div className="shell">
      {banner}
      <div className="shell__body">
        <SideBar view={view} onSelect={setView} />
        <main className="shell__view">
          {/* A new view, or another case, starts with fresh local state. */}
          <CurrentView
            key={view.name === 'case' ? `case:${view.caseId}` : view.name}
            view={view}
            onOpen={setView}
          />
        </main>
      </div>
      <Notices />
    </div>
  );
}
