import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from '@/lib/toast';
import { fakeDownloadShell as fakeShell } from '../test/fakeDownloadShell';
import { DOWNLOAD_ANSWER_TIMEOUT_MS, downloadWithToast, plainFileName } from './download';
import { printHtml } from './print';

vi.mock('@/lib/toast', () => ({ toast: Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }) }));

let urls = 0;
beforeEach(() => {
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:app://localhost/${++urls}`);
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete (window as unknown as Record<string, unknown>).__VELTRANE_SHELL__;
});

describe('plainFileName', () => {
  it.each([
    ['veltrane-history-AB12.csv', 'veltrane-history-AB12.csv'],
    ['veltrane-theme-../../.bashrc.json', 'veltrane-theme-.._.._.bashrc.json'],
    ['../../etc/passwd', '_.._etc_passwd'],
    ['a\\b.txt', 'a_b.txt'],
    ['line\nbreak\t\u0001\u007f.md', 'linebreak.md'],
    ['evil\u202etxt.exe', 'eviltxt.exe'],
    ['  .hidden.json ', 'hidden.json'],
    ['..', 'download'],
    ['', 'download'],
    ['Gnade für alle — Römer 8.docx', 'Gnade für alle — Römer 8.docx'],
  ])('%j → %j', (given, plain) => expect(plainFileName(given)).toBe(plain));
});

describe('downloads inside the shell', () => {
  it('hands over a plain name and confirms with the name the shell saved the file under', async () => {
    const seen: string[] = [];
    fakeShell((url, name) => {
      seen.push(name);
      // The name was taken, so the shell added " (1)".
      return { url, ok: true, file_name: name.replace('.json', ' (1).json'), path: `/home/op/Downloads/x` };
    });
    expect(await downloadWithToast('veltrane-theme-Sun/day.json', '{}', { type: 'application/json' })).toBe(true);
    expect(seen).toEqual(['veltrane-theme-Sun_day.json']);
    expect(toast.success).toHaveBeenCalledWith('Saved veltrane-theme-Sun_day (1).json', { description: 'Check your Downloads folder.' });
    expect(toast.error).not.toHaveBeenCalled();
  });

  it('waits for its own download: a report for another address changes nothing', async () => {
    const { listeners, emit: answer } = fakeShell(() => null);
    const pending = downloadWithToast('a.txt', 'x');
    await vi.waitFor(() => expect(HTMLAnchorElement.prototype.click).toHaveBeenCalled());
    const own = vi.mocked(URL.createObjectURL).mock.results[0].value as string;
    answer({ url: 'blob:app://localhost/other', ok: false, error: 'not ours' });
    answer({ url: own, ok: true, file_name: 'a.txt' });
    expect(await pending).toBe(true);
    expect(toast.success).toHaveBeenCalledWith('Saved a.txt', expect.anything());
    expect(listeners.size).toBe(0);
  });

  it.each([
    ['the export has a failure text', 'Could not export the outline.', 'Could not export the outline.'],
    ['it has none', undefined, "Couldn't save veltrane-history-S.csv"],
  ])('reports a failed save without claiming success when %s', async (_case, failure, shown) => {
    fakeShell((url) => ({ url, ok: false, error: 'the download folder could not be created' }));
    expect(await downloadWithToast('veltrane-history-S.csv', 'a,b', { failure })).toBe(false);
    expect(toast.success).not.toHaveBeenCalled();
    expect(toast.error).toHaveBeenCalledWith(shown, expect.anything());
  });

  it('gives up on a shell that never reports', async () => {
    vi.useFakeTimers();
    fakeShell(() => null);
    const pending = downloadWithToast('a.txt', 'x');
    await vi.advanceTimersByTimeAsync(DOWNLOAD_ANSWER_TIMEOUT_MS + 1);
    expect(await pending).toBe(false);
    expect(toast.error).toHaveBeenCalledWith("Couldn't save a.txt", expect.anything());
  });

  it('hands a document to print to the shell instead of a frame of the page', async () => {
    const { invoke } = fakeShell(() => null);
    await printHtml('<html><body>Outline</body></html>', 'Grace');
    expect(invoke).toHaveBeenCalledWith('print|document', { html: '<html><body>Outline</body></html>', title: 'Grace' });
    expect(document.querySelector('iframe')).toBeNull();
    invoke.mockRejectedValueOnce('the document could not be laid out for printing');
    await expect(printHtml('<p>x</p>', 'x')).rejects.toThrow('Could not open a print document: the document could not be laid out');
  });
});

describe('downloads in a browser', () => {
  it("leave it to the browser's download and confirm the suggested name", async () => {
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    expect(await downloadWithToast('veltrane-history-S.json', '[]')).toBe(true);
    expect(click).toHaveBeenCalledTimes(1);
    expect(toast.success).toHaveBeenCalledWith('Saved veltrane-history-S.json', { description: 'Check your Downloads folder.' });
  });
});
