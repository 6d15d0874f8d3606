// The unit last chosen on quick measurement is a habit of whoever measures with this computer:
// kept in the web view's local storage, never in the data folder. Without storage (a locked-down
// web view, a full disk) the screen simply starts in centimetres.
import type { SizeUnit } from '../../core/sizes';

export const measureUnitKey = 'vossara-case-manager:measure-unit';

export function readMeasureUnit(): SizeUnit {
  try {
    return globalThis.localStorage?.getItem(measureUnitKey) === 'mm' ? 'mm' : 'cm';
  } catch {
    return 'cm';
  }
}

export function rememberMeasureUnit(unit: SizeUnit): void {
  try {
    globalThis.localStorage?.setItem(measureUnitKey, unit);
  } catch {
    // Not remembered on this computer; the unit still applies for now.
  }
}
