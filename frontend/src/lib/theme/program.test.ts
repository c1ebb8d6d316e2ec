import { beforeEach, describe, expect, it, vi } from 'vitest';

const propagateThemePreset = vi.fn();
vi.mock('../api', () => ({ propagateThemePreset: (...a: unknown[]) => propagateThemePreset(...a) }));

const { publishTheme, setMainTheme, isServerRendered } = await import('./program');
const { uploadAsset } = await import('./assets');
const { setActivePreset, getActiveThemeId } = await import('./store');
const { API_BASE_URL } = await import('../config');

const theme = (id: string) => ({ id, name: id });
const json = (status: number, body: unknown) =>
  new Response(typeof body === 'string' ? body : JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

beforeEach(() => {
  localStorage.clear();
  propagateThemePreset.mockReset();
});

describe('publishing themes', () => {
  it('a theme that is not the Program theme, without a session, updates nothing', async () => {
    expect(await publishTheme(null, theme('a'))).toEqual({ isProgram: false, updatedOutputs: 0 });
    expect(propagateThemePreset).not.toHaveBeenCalled();
  });

  it.each([
    ['answer with both lists', { updated: ['c1', 'c2'], followed: ['c3'] }, 4],
    ['no answer', null, 1],
    ['failed propagation', new Error('down'), 1],
    ['answer without lists', {}, 1],
  ])('Program theme, %s', async (_n, answer, count) => {
    const fetchMock = vi.fn(async () => json(200, { ok: true }));
    vi.stubGlobal('fetch', fetchMock);
    setActivePreset(theme('p'));
    if (answer instanceof Error) propagateThemePreset.mockRejectedValue(answer);
    else propagateThemePreset.mockResolvedValue(answer);
    expect(await publishTheme('SESS01', { id: 'p', name: 'new name' })).toEqual({ isProgram: true, updatedOutputs: count });
    expect(propagateThemePreset).toHaveBeenCalledWith('SESS01', { id: 'p', name: 'new name' }, true);
    expect(fetchMock).toHaveBeenCalledWith(`${API_BASE_URL}/api/scripture/theme/SESS01`, expect.objectContaining({ method: 'POST' }));
  });

  it('setMainTheme stores, posts and propagates; post failures are ignored', async () => {
    const fetchMock = vi.fn(async () => {
      throw new TypeError('offline');
    });
    vi.stubGlobal('fetch', fetchMock);
    propagateThemePreset.mockResolvedValue(null);
    await setMainTheme('SESS01', theme('m'));
    expect(getActiveThemeId()).toBe('m');
    const [, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(init.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(JSON.parse(init.body as string)).toEqual(theme('m'));
    expect(propagateThemePreset).toHaveBeenCalledWith('SESS01', theme('m'), true);
  });

  it('a theme post the service never answers ends after the time limit', async () => {
    vi.useFakeTimers();
    try {
      vi.stubGlobal('fetch', vi.fn((_url: string, init: RequestInit) => new Promise((_ok, fail) => init.signal?.addEventListener('abort', () => fail(new DOMException('aborted', 'AbortError'))))));
      propagateThemePreset.mockResolvedValue(null);
      let done = false;
      void setMainTheme('SESS01', theme('m')).then(() => (done = true));
      await vi.advanceTimersByTimeAsync(9_999);
      expect(done).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(done).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([['ndi', true], ['virtualcam', true], ['display', false], ['window', false], [null, false]])(
    'isServerRendered(%s) = %s',
    (type, out) => {
      expect(isServerRendered(type)).toBe(out);
    },
  );
});

describe('uploadAsset', () => {
  it.each([
    ['the detail', json(400, { detail: 'Unsupported file type' }), 'Unsupported file type'],
    ['the status without a detail', json(413, {}), 'Upload failed (413)'],
    ['the status for a non-JSON answer', new Response('<html>', { status: 502 }), 'Upload failed (502)'],
  ])('fails with %s', async (_n, res, message) => {
    vi.stubGlobal('fetch', vi.fn(async () => res));
    await expect(uploadAsset(new Blob(['x']))).rejects.toThrow(message);
  });

  it('gives the absolute address and kind, sending the file as "file"', async () => {
    const fetchMock = vi.fn(async () => json(200, { url: '/api/assets/1/bg.png', kind: 'image' }));
    vi.stubGlobal('fetch', fetchMock);
    expect(await uploadAsset(new Blob(['x']))).toEqual({ url: `${API_BASE_URL}/api/assets/1/bg.png`, kind: 'image' });
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe(`${API_BASE_URL}/api/assets/upload`);
    expect((init.body as FormData).get('file')).toBeInstanceOf(Blob);
  });
});
