// Update check, download-and-install and restart through the shell's updater.
import { IS_DEV_BUILD } from '../config';
import { invoke, isInsideShell, listenShell, type Unlisten } from './bridge';

export interface UpdateDescription {
  version: string;
  currentVersion: string;
  notes: string;
}

export interface DownloadProgress {
  downloaded: number;
  total: number | null;
}

/** The shell's progress events while it downloads an update. */
export type UpdaterDownloadEvent =
  | { event: 'Started'; contentLength?: number | null }
  | { event: 'Progress'; chunkLength: number }
  | { event: 'Finished' };

export const UPDATER_DOWNLOAD_EVENT = 'updater:download';
export const NO_PENDING_UPDATE_MESSAGE = 'No pending update — call checkForUpdate() first';
const FALLBACK_UPDATE_ERROR = 'The update could not be completed.';

interface UpdateOffer {
  version: string;
  currentVersion: string;
  notes?: string | null;
  date?: string | null;
}

/** The offer of the last check that found one; emptied by a check that finds none or fails. */
let pendingUpdate: UpdateOffer | null = null;

/** A readable message for a failed check or install. */
export function updateErrorMessage(err: unknown): string {
  if (err instanceof Error && err.message) return err.message;
  if (typeof err === 'string' && err.trim()) return err.trim();
  if (err && typeof err === 'object') {
    const message = (err as { message?: unknown }).message;
    if (typeof message === 'string' && message.trim()) return message.trim();
    try {
      const json = JSON.stringify(err);
      if (json && json !== '{}') return json;
    } catch {
      // not serialisable: fall through
    }
  }
  return FALLBACK_UPDATE_ERROR;
}

/** Folds one download event into the progress so far. */
export function nextDownloadProgress(progress: DownloadProgress, event: UpdaterDownloadEvent): DownloadProgress {
  switch (event.event) {
    case 'Started':
      return { downloaded: 0, total: typeof event.contentLength === 'number' ? event.contentLength : null };
    case 'Progress':
      return { ...progress, downloaded: progress.downloaded + (Number(event.chunkLength) || 0) };
    case 'Finished':
      return { ...progress, downloaded: progress.total ?? progress.downloaded };
    default:
      return progress;
  }
}

/** Asks the shell for a newer version; null when there is none, outside the shell and in development builds. */
export async function checkForUpdate({ throwOnError = false }: { throwOnError?: boolean } = {}): Promise<UpdateDescription | null> {
  if (!isInsideShell() || IS_DEV_BUILD) return null;
  try {
    const offer = await invoke<UpdateOffer | null>('updater|check');
    if (!offer) {
      pendingUpdate = null;
      return null;
    }
    pendingUpdate = offer;
    return { version: offer.version, currentVersion: offer.currentVersion, notes: offer.notes ?? '' };
  } catch (err) {
    console.warn('Update check failed:', err);
    pendingUpdate = null;
    if (throwOnError) throw new Error(updateErrorMessage(err));
    return null;
  }
}

/**
 * Downloads, verifies and installs the pending update, reporting progress, then restarts the program.
 * Fails outside the shell, before a check that found an update, and with a readable message when the
 * shell's install fails.
 */
export async function downloadAndInstallUpdate(onProgress?: (progress: DownloadProgress) => void): Promise<void> {
  if (!isInsideShell()) throw new Error('downloadAndInstallUpdate() was called outside the desktop shell');
  if (!pendingUpdate) throw new Error(NO_PENDING_UPDATE_MESSAGE);

  let progress: DownloadProgress = { downloaded: 0, total: null };
  let unlisten: Unlisten | null = null;
  try {
    unlisten = await listenShell<UpdaterDownloadEvent>(UPDATER_DOWNLOAD_EVENT, ({ payload }) => {
      if (!payload || typeof payload !== 'object') return;
      progress = nextDownloadProgress(progress, payload);
      onProgress?.(progress);
    });
  } catch (err) {
    console.warn('Update progress unavailable:', err);
  }
  try {
    await invoke('updater|download_and_install');
  } catch (err) {
    console.error('Update install failed (raw):', err);
    throw new Error(updateErrorMessage(err));
  } finally {
    unlisten?.();
  }
  await invoke('process|restart');
}

/** Forgets the pending update; for tests. */
export function resetPendingUpdateForTests(): void {
  pendingUpdate = null;
}
