// What the browser says about keeping the phone build's data: whether it promised not to clear
// it under storage pressure, and how much room it uses.

export type DeviceStorageStatus = {
  // null: the browser does not say.
  persisted: boolean | null;
  usage: number | null;
  quota: number | null;
};

export async function deviceStorageStatus(): Promise<DeviceStorageStatus> {
  const storage = typeof navigator === 'undefined' ? undefined : navigator.storage;
  const [persisted, estimate] = await Promise.all([
    storage?.persisted?.().catch(() => null) ?? null,
    storage?.estimate?.().catch(() => null) ?? null,
  ]);
  return {
    persisted: typeof persisted === 'boolean' ? persisted : null,
    usage: typeof estimate?.usage === 'number' ? estimate.usage : null,
    quota: typeof estimate?.quota === 'number' ? estimate.quota : null,
  };
}

// Browsers grant this on their own judgement (an installed app, one used often); asking again
// after a no does no harm.
export async function askToKeepDeviceData(): Promise<boolean> {
  try {
    return (await navigator.storage?.persist?.()) === true;
  } catch {
    return false;
  }
}

const units = ['B', 'KB', 'MB', 'GB', 'TB'];

export function byteSize(bytes: number): string {
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${unit === 0 ? value : value.toFixed(1)} ${units[unit]}`;
}
