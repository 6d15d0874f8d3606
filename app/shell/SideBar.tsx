import { useStore } from '../../state/AppProvider';
import { appVersion } from '../version';
import { isCurrent, navigationButtons } from './navigation';
import type { View } from './views';

export function SideBar({ view, onSelect }: { view: View; onSelect: (view: View) => void }) {
  const { settings, cases, logoUrl } = useStore();
  return (
    <aside className="sidebar">
      <div className="sidebar__header">
        {logoUrl && <img className="sidebar__logo" src={logoUrl} alt="logo" />}
        <div className="sidebar__names">
          <div className="sidebar__title">案匣</div>
          <div className="sidebar__company" title={settings?.companyName}>
            {settings?.companyName}
          </div>
        </div>
      </div>
      <nav className="sidebar__nav" aria-label="主選單">
        {navigationButtons(settings, cases.length).map((button) => {
          const current = isCurrent(button, view);
          return (
            <button
              key={button.view}
              type="button"
              className={current ? 'sidebar__button sidebar__button--current' : 'sidebar__button'}
              aria-current={current ? 'page' : undefined}
              onClick={() => onSelect({ name: button.view })}
            >
              {button.label}
            </button>
          );
        })}
      </nav>
      <div className="sidebar__version">v{appVersion()}</div>
    </aside>
  );
}
