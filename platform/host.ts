// The app's doorway to the desktop host; the bridge itself lives with storage, its main user.
export { hostBridge, invoke, isDesktop, NOT_DESKTOP_MESSAGE } from '../core/storage/host-bridge';
