// Other computers' saves reach this one through the synced folder; the host watches the folder and
// tells the page when what it shows changed there.
import { invoke, isDesktop } from './host';

const changedEvent = 'vossara:folder-changed';

// Starts watching `root`; the returned function stops. Outside the host there is nothing to watch.
export function watchFolder(root: string, onChange: () => void): () => void {
  if (!isDesktop()) return () => {};
  const listener = () => onChange();
  window.addEventListener(changedEvent, listener);
  // A host that cannot watch only means changes show at the next save or start.
  invoke('plugin:folder|watch', { root }).catch(() => {});
  return () => {
    window.removeEventListener(changedEvent, listener);
    invoke('plugin:folder|watch', { root: null }).catch(() => {});
  };
}
