// The desktop window's close button: the host puts a close that would lose edits to the page,
// which answers by closing the window or by leaving it open.
import { invoke } from './host';

const closeRequested = 'vossara:close-requested';

// Whether the host should ask the page before the window closes. Saying it again also answers a
// close request: the window stays.
export async function guardWindowClose(guard: boolean): Promise<void> {
  await invoke('plugin:window|guard_close', { guard });
}

// Closes the window and ends the program, as an unguarded close does.
export async function closeWindow(): Promise<void> {
  await invoke('plugin:window|close');
}

// Calls `listener` whenever the user asks to close the window while it is guarded; returns the
// unsubscribe.
export function onWindowCloseRequested(listener: () => void): () => void {
  window.addEventListener(closeRequested, listener);
  return () => window.removeEventListener(closeRequested, listener);
}
