import { useCallback, useEffect, useRef } from 'react';
import { useStore } from './AppProvider';

// Undo offers made by a screen: they restore into that screen's working copy, so they are taken
// back when the screen goes.
export function useUndoOffers(): (text: string, undo: () => unknown) => void {
  const { offerUndo } = useStore();
  const offers = useRef(new Set<() => void>());
  useEffect(() => {
    const open = offers.current;
    return () => {
      for (const withdraw of open) withdraw();
      open.clear();
    };
  }, []);
  return useCallback(
    (text, undo) => {
      const withdraw = offerUndo(text, () => {
        offers.current.delete(withdraw);
        return undo();
      });
      offers.current.add(withdraw);
    },
    [offerUndo],
  );
}
