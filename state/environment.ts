// The real world as the application state sees it: the host when present, the browser otherwise.

import { catalogueRows } from '../core/catalogue-data';
import {
  isMobileDevice,
  pickDataFolder,
  readRememberedDataFolder,
  rememberDataFolder,
} from '../core/storage/data-folder';
import { MemoryStorage } from '../core/storage/memory-storage';
import { NativeStorage } from '../core/storage/native-storage';
import { OpfsStorage, openDeviceFolder } from '../core/storage/opfs-storage';
import { watchFolder } from '../platform/folder-watch';
import { invoke, isDesktop } from '../platform/host';
import { isPhoneBuild } from '../platform/phone-build';
import type { AppEnvironment } from './app-store';

export function pageEnvironment(): AppEnvironment {
  const desktop = isDesktop();
  // The phone build has one folder wherever it runs, so it always starts as a phone does.
  const phone = isPhoneBuild && !desktop;
  const mobile = phone || isMobileDevice();
  const deviceRoot = () => (phone ? openDeviceFolder() : pickDataFolder(invoke, true));
  return {
    desktop,
    phone,
    mobile,
    query: new URLSearchParams(window.location.search),
    storageFor: (root) =>
      desktop
        ? new NativeStorage(root, invoke)
        : phone
          ? new OpfsStorage(root)
          : new MemoryStorage(),
    pickFolder: () => (phone ? openDeviceFolder() : pickDataFolder(invoke, mobile)),
    mobileRoot: deviceRoot,
    readRememberedRoot: readRememberedDataFolder,
    rememberRoot: rememberDataFolder,
    watchFolder,
    catalogue: catalogueRows,
    logoUrls: {
      create: (bytes) => URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'image/png' })),
      release: (url) => URL.revokeObjectURL(url),
    },
    today: () => new Date(),
  };
}
