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
import { watchFolder } from '../platform/folder-watch';
import { invoke, isDesktop } from '../platform/host';
import type { AppEnvironment } from './app-store';

export function pageEnvironment(): AppEnvironment {
  const desktop = isDesktop();
  const mobile = isMobileDevice();
  return {
    desktop,
    mobile,
    query: new URLSearchParams(window.location.search),
    storageFor: (root) => (desktop ? new NativeStorage(root, invoke) : new MemoryStorage()),
    pickFolder: () => pickDataFolder(invoke, mobile),
    mobileRoot: () => pickDataFolder(invoke, true),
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
