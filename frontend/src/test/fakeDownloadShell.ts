// A stand-in for the desktop shell's side of downloads in unit tests: every download link a page
// clicks reaches `onDownload` with the blob's address and the suggested name; its answer (unless
// null) comes back as the shell's "download:finished" event a moment later.
import { vi } from 'vitest';
import { DOWNLOAD_FINISHED_EVENT } from '../lib/download';

type Handler = (e: { event: string; payload: unknown }) => void;

export function fakeDownloadShell(onDownload: (url: string, name: string) => object | null) {
  const listeners = new Set<Handler>();
  const invoke = vi.fn(async (_command: string, _args?: unknown): Promise<unknown> => null);
  (window as unknown as { __VELTRANE_SHELL__: unknown }).__VELTRANE_SHELL__ = {
    invoke,
    listen: async (event: string, handler: Handler) => {
      if (event === DOWNLOAD_FINISHED_EVENT) listeners.add(handler);
      return () => listeners.delete(handler);
    },
  };
  const emit = (payload: object) => [...listeners].forEach((h) => h({ event: DOWNLOAD_FINISHED_EVENT, payload }));
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    const answer = onDownload(this.href, this.download);
    if (answer) setTimeout(() => emit(answer), 5);
  });
  const remove = () => delete (window as unknown as Record<string, unknown>).__VELTRANE_SHELL__;
  return { listeners, invoke, emit, remove };
}
