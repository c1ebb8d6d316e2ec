import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TooltipProvider } from '@/components/ui/tooltip';
import type { ConsoleController, ReadAloudPort } from '../controller/useConsoleController';
import { AnnouncementCard } from './AnnouncementCard';
import { AsrInstallDialog } from './AsrInstallDialog';
import { DiagnosticsOverlay } from './DiagnosticsOverlay';
import { SaveSermonDialog } from './SaveSermonDialog';
import { ScriptureSearch } from './ScriptureSearch';
import { TranslationPicker } from './TranslationPicker';
import { useReadAloud } from './useReadAloud';

const toastError = vi.hoisted(() => vi.fn());
vi.mock('@/lib/toast', () => ({ toast: Object.assign(vi.fn(), { error: toastError, success: vi.fn(), info: vi.fn() }) }));

describe('read-aloud port', () => {
  function setup(readAloudOn: boolean) {
    let port: ReadAloudPort | null = null;
    const setPaused = vi.fn();
    const markServiceAudioUsed = vi.fn();
    const controller = {
      registerReadAloud: (p: ReadAloudPort | null) => (port = p),
      capture: { setPaused },
      state: { browserVoice: null },
      stateRef: { current: { readAloudOn } },
      markServiceAudioUsed,
    } as unknown as ConsoleController;
    renderHook(() => useReadAloud(controller));
    return { port: () => port!, setPaused, markServiceAudioUsed };
  }

  it('ignores service audio while read-aloud is off', () => {
    const s = setup(false);
    s.port().onTtsAudio?.(btoa('x'), 24000);
    expect(s.setPaused).not.toHaveBeenCalled();
    expect(s.markServiceAudioUsed).not.toHaveBeenCalled();
  });

  it('a capture that starts while a clip plays stays paused until the clip ends', () => {
    const ctx = { state: 'running', decodeAudioData: () => new Promise(() => {}), destination: {} };
    vi.stubGlobal('AudioContext', vi.fn(function () {
      return ctx;
    }));
    let port: ReadAloudPort | null = null;
    const setPaused = vi.fn();
    const registerReadAloud = (p: ReadAloudPort | null) => (port = p);
    const make = (isCapturing: boolean) =>
      ({
        registerReadAloud,
        capture: { setPaused, isCapturing },
        state: { browserVoice: null },
        stateRef: { current: { readAloudOn: true } },
        markServiceAudioUsed: vi.fn(),
      }) as unknown as ConsoleController;
    const hook = renderHook((c: ConsoleController) => useReadAloud(c), { initialProps: make(false) });
    port!.onTtsAudio?.(btoa('x'), 24000);
    setPaused.mockClear();
    hook.rerender(make(true)); // the capture came up (and unpaused itself) during the clip
    expect(setPaused).toHaveBeenLastCalledWith(true);
    port!.cancelAll();
    expect(setPaused).toHaveBeenLastCalledWith(false);
  });

  it('plays service audio while on (capture paused), and stopping resumes the capture', async () => {
    const ctx = { state: 'running', decodeAudioData: () => new Promise(() => {}), destination: {} };
    vi.stubGlobal('AudioContext', vi.fn(function () {
      return ctx;
    }));
    const s = setup(true);
    s.port().onTtsAudio?.(btoa('x'), 24000);
    expect(s.markServiceAudioUsed).toHaveBeenCalled();
    expect(s.setPaused).toHaveBeenLastCalledWith(true);
    s.port().cancelAll();
    expect(s.setPaused).toHaveBeenLastCalledWith(false);
  });
});

describe('scripture search field', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('sends nothing when a third character is deleted within the pause, then sends the corrected query once', async () => {
    const fetchMock = vi.fn(async () => new Response(JSON.stringify({ results: [], corrected_query: null })));
    vi.stubGlobal('fetch', fetchMock);
    const meta = { books: [{ name: 'Romans', code: 'ROM', chapters: [{ number: 8, verses: 39 }] }] };
    render(<ScriptureSearch sessionId="S" translation="kjv" metadata={meta} onSelect={vi.fn()} onFire={vi.fn()} onPresent={vi.fn()} onPreview={vi.fn()} onQueue={vi.fn()} />);
    const input = screen.getByRole('combobox');
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: 'Rmo' } });
    await act(() => vi.advanceTimersByTimeAsync(100));
    fireEvent.change(input, { target: { value: 'Rm' } });
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(fetchMock).not.toHaveBeenCalled();
    fireEvent.change(input, { target: { value: '  Rmoans 8:28' } });
    expect((input as HTMLInputElement).value).toBe('Rmoans 8:28');
    await act(() => vi.advanceTimersByTimeAsync(300));
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(String((fetchMock.mock.calls[0] as unknown[])[0])).toContain('q=Romans+8%3A28&translation=kjv&limit=10');
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByText('No verses match this query.')).toBeTruthy();
  });

  it('Enter acts on the text in the field: never on the results of an earlier text, but on its own once they come', async () => {
    const result = (word: string, n: number) => ({ reference: `John 1:${n}`, canonical: `JHN:1:${n}`, book_name: 'John', chapter: 1, verse: n, text: `${word} text`, match_kind: 'keyword' });
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) => {
        const q = new URL(url).searchParams.get('q')!;
        // Results malformed by the service are left out, not drawn.
        return Response.json({ results: [result(q, q.length), { ...result(q, 99), text: 42 }] });
      }),
    );
    const onFire = vi.fn();
    render(<ScriptureSearch sessionId="S" translation="kjv" metadata={{ books: [] }} onSelect={vi.fn()} onFire={onFire} onPresent={vi.fn()} onPreview={vi.fn()} onQueue={vi.fn()} />);
    const input = screen.getByRole('combobox');
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: 'love' } });
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(screen.getAllByRole('option')).toHaveLength(1);
    fireEvent.change(input, { target: { value: 'faithful' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(onFire).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(onFire.mock.calls.map(([r]) => r.text)).toEqual(['faithful text']);
  });
});

describe('scripture search field: an early Enter, the empty notice, blur and the time limit', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const result = (q: string) => ({ reference: 'John 1:1', canonical: 'JHN:1:1', book_name: 'John', chapter: 1, verse: 1, text: `${q} text`, match_kind: 'keyword' });
  /** A search answered after `delayMs`, with one result unless the query is "nothing". */
  function searchService(delayMs: number) {
    vi.stubGlobal(
      'fetch',
      vi.fn(
        (url: string, init: RequestInit = {}) =>
          new Promise<Response>((resolve, reject) => {
            const q = new URL(url).searchParams.get('q')!;
            const timer = setTimeout(() => resolve(Response.json({ results: q === 'nothing' ? [] : [result(q)] })), delayMs);
            init.signal?.addEventListener('abort', () => (clearTimeout(timer), reject(new DOMException('aborted', 'AbortError'))));
          }),
      ),
    );
  }
  function field() {
    const onFire = vi.fn();
    render(<ScriptureSearch sessionId="S" translation="kjv" metadata={{ books: [] }} onSelect={vi.fn()} onFire={onFire} onPresent={vi.fn()} onPreview={vi.fn()} onQueue={vi.fn()} />);
    const input = screen.getByRole('combobox') as HTMLInputElement;
    fireEvent.focus(input);
    const type = (value: string) => fireEvent.change(input, { target: { value } });
    return { input, onFire, type };
  }

  it.each([
    ['Escape', (f: ReturnType<typeof field>) => fireEvent.keyDown(f.input, { key: 'Escape' })],
    ['an edit', (f: ReturnType<typeof field>) => f.type('faithfulness')],
    ['emptying the field', (f: ReturnType<typeof field>) => f.type('')],
    [
      'leaving the field',
      (f: ReturnType<typeof field>) => {
        fireEvent.blur(f.input);
        fireEvent.focus(f.input);
      },
    ],
  ])('an Enter pressed before the results came is cancelled by %s: typing the same text again fires nothing', async (_n, cancel) => {
    searchService(500);
    const f = field();
    f.type('faithful');
    fireEvent.keyDown(f.input, { key: 'Enter' });
    cancel(f);
    await act(() => vi.advanceTimersByTimeAsync(100));
    f.type('faithful');
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(screen.getAllByRole('option')).toHaveLength(1);
    expect(f.onFire).not.toHaveBeenCalled();
  });

  it('"No verses match" shows only for the text that was answered, also once the field was left; only the results close on blur', async () => {
    searchService(0);
    const f = field();
    f.type('nothing');
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(screen.queryByText('No verses match this query.')).toBeTruthy();
    fireEvent.blur(f.input);
    expect(screen.queryByText('No verses match this query.')).toBeTruthy();
    fireEvent.focus(f.input);
    f.type('grace');
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(screen.queryByText('No verses match this query.')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(300));
    expect(screen.getAllByRole('option')).toHaveLength(1);
    fireEvent.blur(f.input);
    expect(screen.queryByRole('listbox')).toBeNull();
    fireEvent.focus(f.input);
    expect(screen.getAllByRole('option')).toHaveLength(1);
  });

  it('a search the service does not answer fails after the time limit instead of loading for ever, and says so after the field was left', async () => {
    searchService(60_000);
    const f = field();
    f.type('grace');
    fireEvent.blur(f.input);
    await act(() => vi.advanceTimersByTimeAsync(300 + 10_000));
    expect(screen.getByRole('alert').textContent).toBe('Search failed');
  });
});

describe('save-sermon dialog', () => {
  const props = { sessionId: 'S:1', transcript: '', scriptures: [], onSaved: vi.fn(), onClose: vi.fn() };

  it('a title of spaces only asks for a title and sends nothing', () => {
    const fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    render(<TooltipProvider><SaveSermonDialog open {...props} /></TooltipProvider>);
    fireEvent.change(screen.getByLabelText('Title'), { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save sermon' }));
    expect(toastError).toHaveBeenCalledWith('Give the sermon a title.');
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('saves the trimmed record under the sermon id and shows the saved view', async () => {
    const fetchMock = vi.fn(async () => new Response(JSON.stringify({ id: 'S:1' })));
    vi.stubGlobal('fetch', fetchMock);
    render(<SaveSermonDialog open {...props} startedAt={1_000_000} translation="kjv" />);
    fireEvent.change(screen.getByLabelText('Title'), { target: { value: '  Grace  ' } });
    fireEvent.change(screen.getByLabelText(/Preacher/), { target: { value: '  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save sermon' }));
    await screen.findByText('Sermon saved');
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toMatch(/\/api\/sermons\/S%3A1$/);
    const body = JSON.parse(String(init.body));
    expect(body).toMatchObject({ title: 'Grace', preacher: null, started_at: 1000, translation: 'kjv', auto_saved: false, transcript_segments: null });
    expect(props.onSaved).toHaveBeenCalled();
  });
});

describe('translation picker', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('retries a failed list after 1 s, then 2 s, and stops once a list arrives', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const answers = [new Response('', { status: 503 }), new Response('', { status: 503 }), new Response(JSON.stringify([{ code: 'web', name: 'World English Bible' }]))];
    const fetchMock = vi.fn(async () => answers.shift() ?? new Response('[]'));
    vi.stubGlobal('fetch', fetchMock);
    render(<TranslationPicker sessionId="S" translation="kjv" setTranslation={vi.fn()} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Retry loading translations' })).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(999));
    expect(fetchMock).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(fetchMock).toHaveBeenCalledTimes(2);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(fetchMock).toHaveBeenCalledTimes(3);
    expect(screen.queryByRole('button', { name: 'Retry loading translations' })).toBeNull();
    window.dispatchEvent(new Event('focus'));
    await act(() => vi.advanceTimersByTimeAsync(20000));
    expect(fetchMock).toHaveBeenCalledTimes(3);
  });
});

describe('announcement card', () => {
  const feed = [
    { id: 'old', title: 'Old news', body: 'x', startsAt: '2020-01-01' },
    { id: 'welcome', title: 'New in this release', body: 'Line one\nLine two', url: 'javascript:alert(1)', startsAt: '2021-01-01' },
  ];

  it('fetches nothing when the deployment names no feed host', async () => {
    const fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    render(<AnnouncementCard />);
    await act(() => Promise.resolve());
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('shows the newest entry, keeps only web links, and remembers a dismissal once', async () => {
    vi.stubEnv('VITE_ANNOUNCEMENTS_HOST', 'https://content.example/');
    const fetchMock = vi.fn(async () => new Response(JSON.stringify(feed)));
    vi.stubGlobal('fetch', fetchMock);
    localStorage.setItem('veltrane-announcements-seen', JSON.stringify(['gone']));
    render(<AnnouncementCard />);
    await screen.findByText('New in this release');
    expect(String((fetchMock.mock.calls[0] as unknown[])[0])).toBe('https://content.example/clients/brennix/artifacts/announcements.json');
    expect(screen.queryByRole('link')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss announcement' }));
    expect(screen.queryByText('New in this release')).toBeNull();
    expect(JSON.parse(localStorage.getItem('veltrane-announcements-seen')!)).toEqual(['gone', 'welcome']);
    localStorage.clear();
  });
});

describe('diagnostics overlay', () => {
  it('a drag or resize that ends before the panel is drawn again stores where the pointer left it', () => {
    const props = { onClose: vi.fn(), ws: { status: 'connected', lastError: null }, audio: { isCapturing: false, isPaused: false, isSpeaking: false, rmsLevel: 0, selectedDeviceLabel: null }, asrBackend: null, lastTranscript: null, lastPartial: null, lastDiag: null, ttsSource: 'idle' as const };
    render(<TooltipProvider><DiagnosticsOverlay visible {...props} /></TooltipProvider>);
    const header = screen.getByText('Diagnostics').parentElement!;
    fireEvent.pointerDown(header, { clientX: 100, clientY: 100, pointerId: 1 });
    act(() => {
      fireEvent.pointerMove(header, { clientX: 150, clientY: 140, pointerId: 1 });
      fireEvent.pointerUp(header, { clientX: 150, clientY: 140, pointerId: 1 });
    });
    expect(JSON.parse(localStorage.getItem('veltrane-diagnostics-pos')!)).toEqual({ x: 74, y: 64 });
    const grip = screen.getByRole('separator', { name: 'Resize' });
    fireEvent.pointerDown(grip, { clientX: 0, clientY: 0, pointerId: 2 });
    act(() => {
      fireEvent.pointerMove(grip, { clientX: 20, clientY: 10, pointerId: 2 });
      fireEvent.pointerUp(grip, { clientX: 20, clientY: 10, pointerId: 2 });
    });
    expect(JSON.parse(localStorage.getItem('veltrane-diagnostics-size')!)).toEqual({ w: 300, h: 390 });
  });
});

describe('voice engine dialog', () => {
  it('a failed activation shows its error and offers to load the model again; the operator then goes on', async () => {
    const activations = [{ ready: false, error: 'not enough memory' }, { ready: true }];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) =>
        url.endsWith('/api/asr/activate') ? Response.json(activations.shift()) : Response.json({ state: 'complete', backend_id: 'faster', installed_backends: ['faster'] }),
      ),
    );
    const onClose = vi.fn();
    render(<AsrInstallDialog open backendId="faster" onClose={onClose} />);
    await screen.findByText("Couldn't load the model into memory: not enough memory.");
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Start Listening' }));
    expect(onClose).toHaveBeenCalledWith(true);
  });
});
