// The one place that touches the desktop host's bridge: storage and the app's platform calls go through here.

export type HostBridge = {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  // The data folder the host remembers for this computer, as it stood when the page started.
  rememberedRoot?: string | null;
  // The running program's version.
  version?: string;
};

export const NOT_DESKTOP_MESSAGE = '此功能只在桌面程式中提供';

export function hostBridge(): HostBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  const bridge = window.__HOST_INTERNALS__;
  // Guard against a half-initialised or foreign object under the same name.
  return bridge && typeof bridge.invoke === 'function' ? bridge : undefined;
}

export function isDesktop(): boolean {
  return hostBridge() !== undefined;
}

export async function invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const bridge = hostBridge();
  if (!bridge) throw new Error(NOT_DESKTOP_MESSAGE);
  return (await bridge.invoke(cmd, args)) as T;
}
