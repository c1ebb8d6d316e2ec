export { hasShellGlobals, invoke, isInsideShell } from './bridge';
export type { ShellEvent, ShellPageApi, Unlisten } from './bridge';
export { getDesktopOsClass, isMacDesktopShell, isWinLinuxDesktopShell } from './userAgent';
export {
  WINDOW_RESIZED_EVENT,
  closeWindow,
  isWindowMaximized,
  minimizeWindow,
  onWindowResized,
  startWindowDrag,
  toggleMaximizeWindow,
} from './window';
export * from './commands';
export { DEEP_LINK_OPEN_URL_EVENT, onDeepLink, parseVeltraneDeepLink } from './deepLinks';
export type { VeltraneDeepLink } from './deepLinks';
export { getRuntimeVersion, useAppVersion } from './version';
export {
  NO_PENDING_UPDATE_MESSAGE,
  UPDATER_DOWNLOAD_EVENT,
  checkForUpdate,
  downloadAndInstallUpdate,
  nextDownloadProgress,
  updateErrorMessage,
} from './updates';
export type { DownloadProgress, UpdateDescription, UpdaterDownloadEvent } from './updates';
export { APP_CLOSING_EVENT, onAppClosing } from './closing';
export type { ClosingHandler } from './closing';
