import {
  createContext,
  type ReactNode,
  useContext,
  useEffect,
  useMemo,
  useState,
  useSyncExternalStore,
} from 'react';
import { type AppEnvironment, type AppState, AppStore } from './app-store';
import { pageEnvironment } from './environment';

const StoreContext = createContext<AppState | null>(null);

export function AppProvider({
  children,
  environment,
}: {
  children: ReactNode;
  environment?: () => AppEnvironment;
}) {
  const [store] = useState(() => new AppStore((environment ?? pageEnvironment)()));
  const data = useSyncExternalStore(store.subscribe, store.getSnapshot);
  // Start once the first frame is on screen; a page torn down before then starts nothing.
  useEffect(() => {
    const timer = setTimeout(() => void store.start(), 0);
    return () => clearTimeout(timer);
  }, [store]);
  const state = useMemo(() => ({ ...data, ...store.actions }), [data, store]);
  return <StoreContext.Provider value={state}>{children}</StoreContext.Provider>;
}

export function useStore(): AppState {
  const state = useContext(StoreContext);
  if (!state) throw new Error('useStore must be used inside AppProvider');
  return state;
}
