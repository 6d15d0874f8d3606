import { useSyncExternalStore } from 'react';

// Whether a media query matches now, following changes of the window. False where the
// environment cannot tell (tests without a layout engine), which gives the wide layout.
export function useMediaQuery(query: string): boolean {
  return useSyncExternalStore(
    (changed) => {
      if (typeof window.matchMedia !== 'function') return () => {};
      const list = window.matchMedia(query);
      list.addEventListener('change', changed);
      return () => list.removeEventListener('change', changed);
    },
    () => typeof window.matchMedia === 'function' && window.matchMedia(query).matches,
  );
}
