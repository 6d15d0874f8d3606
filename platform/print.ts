import { invoke, isDesktop } from './host';

// The desktop program prints through its host, which opens the system dialog (and can save a
// PDF there); a plain browser has its own dialog.
export async function printPage(): Promise<void> {
  if (isDesktop()) {
    await invoke('plugin:webview|print', {});
    return;
  }
  window.print();
}
