// Which data folder to open: the picker, the phone's fixed folder, and the one remembered per computer.
import { hostBridge, invoke as hostInvoke } from './host-bridge';
import type { HostInvoke } from './native-storage';

export const rememberedRootKey = 'vossara-case-manager:root';
export const pickerTitle = '選擇案件資料存放位置';

export type DeviceInfo = {
  userAgent?: string;
  platform?: string;
  maxTouchPoints?: number;
};

function browserDevice(): DeviceInfo | undefined {
  return typeof navigator === 'undefined' ? undefined : navigator;
}

// iPadOS presents itself as a Mac; only the touch points give it away.
export function isMobileDevice(device: DeviceInfo | undefined = browserDevice()): boolean {
  if (!device) return false;
  if (/iPhone|iPad|iPod/.test(device.userAgent ?? '')) return true;
  return device.platform === 'MacIntel' && (device.maxTouchPoints ?? 0) > 1;
}

export async function pickDataFolder(
  invoke: HostInvoke = hostInvoke,
  isMobile: boolean = isMobileDevice(),
): Promise<string | null> {
  if (isMobile) return (await invoke('mobile_data_root')) as string;
  const chosen = await invoke('plugin:dialog|open', {
    options: { directory: true, multiple: false, title: pickerTitle },
  });
  return typeof chosen === 'string' ? chosen : null;
}

// Local storage may be missing, refused by the browser's privacy settings, or full; the folder is
// then simply not remembered.
function localStore(): Storage | undefined {
  try {
    return typeof localStorage === 'undefined' ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

// In the desktop program the host remembers the folder, and only one the user picked on this
// computer: a page cannot make it open any folder it names. A refusal leaves it not remembered.
export function rememberDataFolder(path?: string | null): void {
  if (hostBridge()) {
    hostInvoke('plugin:folder|remember', { root: path || null }).catch(() => {});
    return;
  }
  try {
    const store = localStore();
    if (path) store?.setItem(rememberedRootKey, path);
    else store?.removeItem(rememberedRootKey);
  } catch {
    // Not remembered; the user picks the folder again next time.
  }
}

export function readRememberedDataFolder(): string | null {
  const bridge = hostBridge();
  if (bridge) {
    const root = bridge.rememberedRoot;
    return typeof root === 'string' && root !== '' ? root : null;
  }
  try {
    return localStore()?.getItem(rememberedRootKey) ?? null;
  } catch {
    return null;
  }
}
