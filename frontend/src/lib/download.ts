// Saving a file the page made (an export) into the operator's downloads. Inside the desktop shell
// the engine's download reaches the shell, which saves it into the download folder under a free
// name and tells this page how it went (DOWNLOAD_FINISHED_EVENT); in a browser the browser's own
// download takes it. Every export goes through here, so the confirmation names the file as saved.
import { toast } from '@/lib/toast';
import { reportBugToast } from './bugReport';
import { isInsideShell, listenShell } from './shell/bridge';

export const DOWNLOAD_FINISHED_EVENT = 'download:finished';

/** How long the shell may take to report a download; blobs of this page are written in moments. */
export const DOWNLOAD_ANSWER_TIMEOUT_MS = 60_000;

interface DownloadFinished {
  url?: unknown;
  ok?: unknown;
  file_name?: unknown;
  error?: unknown;
}

/**
 * The suggested name as one plain file name: folder separators become "_", control and formatting
 * characters go, as do surrounding blanks and leading dots; "download" when nothing is left.
 * The shell applies the same rule to whatever reaches it.
 */
export function plainFileName(name: string): string {
  const plain = name
    .replace(/[/\\]/g, '_')
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u001f\u007f-\u009f\u00ad\u061c\u200b-\u200f\u2028-\u202e\u2060-\u2064\u2066-\u206f\ufeff]/g, '')
    .trim()
    .replace(/^\.+/, '')
    .trim();
  return plain || 'download';
}

function clickDownloadLink(url: string, fileName: string): void {
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
}

/** Waits for the shell's report on the download of `url`; gives the saved name or fails with the reason. */
async function shellOutcome(url: string, start: () => void): Promise<string> {
  let settle!: { resolve: (name: string) => void; reject: (err: Error) => void };
  const outcome = new Promise<string>((resolve, reject) => (settle = { resolve, reject }));
  const unlisten = await listenShell<DownloadFinished>(DOWNLOAD_FINISHED_EVENT, ({ payload }) => {
    if (!payload || typeof payload !== 'object' || payload.url !== url) return;
    if (payload.ok === true && typeof payload.file_name === 'string') settle.resolve(payload.file_name);
    else settle.reject(new Error(typeof payload.error === 'string' ? payload.error : 'the download failed'));
  });
  const timer = window.setTimeout(
    () => settle.reject(new Error('the desktop shell did not report the download')),
    DOWNLOAD_ANSWER_TIMEOUT_MS,
  );
  try {
    start();
    return await outcome;
  } finally {
    window.clearTimeout(timer);
    unlisten();
  }
}

/**
 * Saves `content` as a download named `fileName` (reduced to a plain name). Resolves with the name
 * the file was saved under: inside the shell once it is written (a taken name gets " (1)" and so
 * on), in a browser once the download is handed over. Fails when the shell could not save it.
 */
export async function saveDownload(fileName: string, content: Blob | string, type = 'text/plain;charset=utf-8'): Promise<string> {
  const name = plainFileName(fileName);
  const blob = typeof content === 'string' ? new Blob([content], { type }) : content;
  const url = URL.createObjectURL(blob);
  if (!isInsideShell()) {
    try {
      clickDownloadLink(url, name);
    } finally {
      // Revoked once the click has started the download.
      window.setTimeout(() => URL.revokeObjectURL(url), 1000);
    }
    return name;
  }
  try {
    return await shellOutcome(url, () => clickDownloadLink(url, name));
  } finally {
    URL.revokeObjectURL(url);
  }
}

export interface DownloadToastOptions {
  /** MIME type when `content` is text. */
  type?: string;
  /** The failure text of the export; "Couldn't save {file name}" when it has none. */
  failure?: string;
  /** A confirmation of the export's own; the saved name then goes into its description. */
  successTitle?: string;
}

/**
 * saveDownload with the operator told the outcome: "Saved {saved name}" with "Check your Downloads
 * folder." once the file is written, else the failure text. Gives whether the file was saved.
 */
export async function downloadWithToast(fileName: string, content: Blob | string, options: DownloadToastOptions = {}): Promise<boolean> {
  try {
    const saved = await saveDownload(fileName, content, options.type);
    if (options.successTitle) toast.success(options.successTitle, { description: `Saved ${saved}` });
    else toast.success(`Saved ${saved}`, { description: 'Check your Downloads folder.' });
    return true;
  } catch (err) {
    console.warn(`Saving ${fileName} failed:`, err);
    reportBugToast(options.failure ?? `Couldn't save ${plainFileName(fileName)}`);
    return false;
  }
}
