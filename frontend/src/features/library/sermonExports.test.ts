import { beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from '@/lib/toast';
import { fakeDownloadShell } from '../../test/fakeDownloadShell';
import { copyQuotes, downloadTranscript, exportOutline, exportQuotes } from './sermonExports';
import type { SermonDetail } from './types';

vi.mock('@/lib/toast', () => ({ toast: Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }) }));

const sermon: SermonDetail = {
  id: 'A:1',
  title: '',
  preacher: '',
  created_at: 1,
  scripture_count: 0,
  auto_saved: false,
  transcript: '',
  quotes: [
    { id: '1', quote_text: 'Held by *his* grip.', context: 'Closing' },
    { id: '2', quote_text: 'Rest first.' },
  ],
  outline: { outline_md: '# Title\n\n- **one**' },
};

function stubClipboard(writeText: (text: string) => Promise<void>) {
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
}

/** jsdom's Blob has no text(); FileReader reads it. */
function readText(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error);
    reader.readAsText(blob);
  });
}

/** Catches the files handed to the browser's download. */
function catchDownloads() {
  const files: Array<{ name: string; blob: Blob }> = [];
  const blobs = new Map<string, Blob>();
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    const url = `blob:${blobs.size}`;
    blobs.set(url, blob as Blob);
    return url;
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    files.push({ name: this.download, blob: blobs.get(this.getAttribute('href')!)! });
  });
  return files;
}

beforeEach(() => {
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
});

describe('sermon exports', () => {
  it('copies the outline as plain text and the quotes in their clipboard layout', async () => {
    const writeText = vi.fn(async () => {});
    stubClipboard(writeText);
    await exportOutline(sermon, 'clipboard');
    await copyQuotes(sermon);
    expect(writeText.mock.calls).toEqual([['Title\n\n• one'], ['“Held by *his* grip.”\n— Closing\n\n“Rest first.”']]);
    expect(vi.mocked(toast.success).mock.calls.map((c) => c[0])).toEqual(['Outline copied', '2 quotes copied']);
  });

  it('reports a refused clipboard', async () => {
    stubClipboard(() => Promise.reject(new Error('denied')));
    await exportOutline(sermon, 'clipboard');
    expect(toast.error).toHaveBeenCalledWith('Could not copy to the clipboard.', expect.anything());
    expect(toast.success).not.toHaveBeenCalled();
  });

  it('names files after an untitled sermon "sermon" and confirms each download', async () => {
    const files = catchDownloads();
    await exportOutline(sermon, 'markdown');
    await exportOutline(sermon, 'text');
    exportQuotes(sermon, 'markdown');
    exportQuotes(sermon, 'text');
    expect(await Promise.all(files.map(async (f) => [f.name, await readText(f.blob)]))).toEqual([
      ['sermon-outline.md', '# Title\n\n- **one**'],
      ['sermon-outline.txt', 'Title\n\n• one'],
      ['sermon-quotes.md', '> Held by *his* grip.\n>\n> — Closing\n\n> Rest first.'],
      ['sermon-quotes.txt', '“Held by his grip.”\n— Closing\n\n“Rest first.”'],
    ]);
    expect(toast.success).toHaveBeenLastCalledWith('Saved sermon-quotes.txt', { description: 'Check your Downloads folder.' });
  });

  it.each([
    ['outline', () => exportOutline(sermon, 'markdown'), 'Could not export the outline.'],
    ['quotes', () => exportQuotes(sermon, 'text'), 'Could not export the quotes.'],
    ['transcript', () => downloadTranscript(sermon), "Couldn't save sermon-transcript.txt"],
  ])('inside the shell, a %s file the shell could not save is reported, never confirmed', async (_kind, run, failure) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => 'blob:app://localhost/1');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const shell = fakeDownloadShell((url) => ({ url, ok: false, error: 'the download folder could not be created' }));
    try {
      await run();
      expect(toast.success).not.toHaveBeenCalled();
      expect(toast.error).toHaveBeenCalledWith(failure, expect.anything());
    } finally {
      shell.remove();
      vi.restoreAllMocks();
    }
  });
});
