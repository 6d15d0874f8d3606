import { isDesktop } from './platform/host';
import { APP_VERSION } from './version';
import './App.css';

export function App() {
  const mode = isDesktop() ? '桌面版' : '瀏覽器試用模式';
  return (
    <main className="first-screen">
      <section className="first-screen__card" aria-labelledby="app-title">
        <h1 id="app-title" className="first-screen__title">
          案匣
        </h1>
        <p className="first-screen__mode" data-testid="run-mode">
          {mode}
        </p>
        <p className="first-screen__version">v{APP_VERSION}</p>
      </section>
    </main>
  );
}
