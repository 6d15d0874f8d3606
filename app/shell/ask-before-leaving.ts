// Closing the window or reloading the page never drops unsaved edits without asking, and asks
// nothing when no edit would be lost.
import { isDesktop } from '../../platform/host';
import { closeWindow, guardWindowClose, onWindowCloseRequested } from '../../platform/window-close';
import { hasUnsavedEdits, onUnsavedEditsChange } from '../../state/unsaved-edits';

export const closeQuestion = '有尚未儲存的變更，確定要關閉視窗？';

function onBeforeUnload(event: BeforeUnloadEvent) {
  event.preventDefault();
  // Older browsers ask only when returnValue is set.
  event.returnValue = true;
}

// A handler only while something is unsaved: a page with one installed may be kept out of the
// browser's back-forward cache, and some browsers ask whatever it does.
function guardUnload(unsaved: boolean) {
  if (unsaved) window.addEventListener('beforeunload', onBeforeUnload);
  else window.removeEventListener('beforeunload', onBeforeUnload);
}

// The host drops the guard when it cannot reach the page; nothing here may fail loudly.
const tellHost = (guard: boolean) => guardWindowClose(guard).catch(() => {});

function answerCloseRequest() {
  // Saved in the meantime: nothing to ask.
  if (!hasUnsavedEdits() || window.confirm(closeQuestion)) {
    void closeWindow().catch(() => {});
    return;
  }
  // Kept open: the host asks again at the next request instead of taking it as a page that hangs.
  void tellHost(hasUnsavedEdits());
}

// Started once by the app; returns the stop.
export function askBeforeLeaving(): () => void {
  const desktop = isDesktop();
  const follow = (unsaved: boolean) => {
    guardUnload(unsaved);
    if (desktop) void tellHost(unsaved);
  };
  follow(hasUnsavedEdits());
  const stopFollowing = onUnsavedEditsChange(follow);
  const stopAnswering = desktop ? onWindowCloseRequested(answerCloseRequest) : () => {};
  return () => {
    stopFollowing();
    stopAnswering();
    guardUnload(false);
  };
}
