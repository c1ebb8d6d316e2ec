import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from '@/lib/toast';
import { SermonDetailView } from './SermonDetailView';
import type { SermonDetail } from './types';

vi.mock('@/lib/toast', () => ({ toast: Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }) }));

const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i}`).join(' ');

let nextId = 0;
function sermon(over: Partial<SermonDetail> = {}): SermonDetail {
  return {
    id: `T:${++nextId}`,
    title: 'Grace',
    preacher: 'Ruth',
    started_at: 1796551200,
    created_at: 1796551200,
    scripture_count: 0,
    duration_s: 60,
    auto_saved: false,
    transcript: 'Short.',
    scriptures: [],
    quotes: [],
    outline: null,
    ...over,
  };
}

type Route = (method: string, path: string) => Response | undefined;
const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

/** Serves the sermon from a fetch stub and records every request. */
function serve(record: SermonDetail, route: Route = () => undefined) {
  const calls: string[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init?: RequestInit) => {
      const method = init?.method ?? 'GET';
      const path = new URL(url).pathname;
      calls.push(`${method} ${path}`);
      return route(method, path) ?? (method === 'GET' ? json(record) : json({ ok: true }));
    }),
  );
  return calls;
}

const posts = (calls: string[]) => calls.filter((c) => c.startsWith('POST'));

beforeEach(() => {
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
});

describe('automatic generation', () => {
  it('stays off below 200 words', async () => {
    const s = sermon({ transcript: words(199) });
    const calls = serve(s);
    render(<SermonDetailView sermonId={s.id} />);
    await screen.findByRole('heading', { name: 'Grace' });
    await new Promise((r) => setTimeout(r, 20));
    expect(posts(calls)).toEqual([]);
  });

  it('generates the missing outline and quotes once, silently, at 200 words', async () => {
    const s = sermon({ transcript: words(200) });
    const calls = serve(s);
    const view = render(<SermonDetailView sermonId={s.id} />);
    await waitFor(() => expect(posts(calls).sort()).toEqual([`POST /api/sermons/${encodeURIComponent(s.id)}/outline`, `POST /api/sermons/${encodeURIComponent(s.id)}/quotes`]));
    // Reloads after generation and a second visit in the same page start nothing new.
    view.unmount();
    render(<SermonDetailView sermonId={s.id} />);
    await screen.findByRole('heading', { name: 'Grace' });
    await new Promise((r) => setTimeout(r, 20));
    expect(posts(calls)).toHaveLength(2);
    expect(toast.success).not.toHaveBeenCalled();
  });

  it('only asks for what is missing', async () => {
    const s = sermon({ transcript: words(300), outline: { outline_md: '# Kept' } });
    const calls = serve(s);
    render(<SermonDetailView sermonId={s.id} />);
    await waitFor(() => expect(posts(calls)).toEqual([`POST /api/sermons/${encodeURIComponent(s.id)}/quotes`]));
  });
});

describe('generation by button', () => {
  it.each([
    [400, 'AI features unavailable'],
    [500, 'Could not generate outline.'],
  ])('a %i answer shows %j', async (status, text) => {
    const s = sermon();
    serve(s, (method, path) => (method === 'POST' && path.endsWith('/outline') ? json({ detail: 'x' }, status) : undefined));
    render(<SermonDetailView sermonId={s.id} />);
    await userEvent.click(await screen.findByRole('button', { name: 'Generate' }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(text, expect.anything()));
    expect(screen.getByRole('button', { name: 'Generate' })).toBeEnabled();
  });

  it('reloads the sermon and confirms on success', async () => {
    const s = sermon();
    const calls = serve(s);
    render(<SermonDetailView sermonId={s.id} />);
    await userEvent.click(await screen.findByRole('button', { name: 'Generate' }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('Outline generated'));
    expect(calls.filter((c) => c.startsWith('GET'))).toHaveLength(2);
  });
});

describe('sermon page', () => {
  it('shows "Sermon not found." when the service has no such sermon', async () => {
    serve(sermon(), () => json({ detail: 'Sermon not found' }, 404));
    render(<SermonDetailView sermonId="gone" />);
    expect(await screen.findByText('Sermon not found.')).toBeInTheDocument();
  });

  it('renders service text as text, never as HTML', async () => {
    const s = sermon({ title: '<img src=x onerror=alert(1)>', transcript: '<b>bold?</b>', outline: { outline_md: 'Hi <script>x()</script>' } });
    serve(s);
    const { container } = render(<SermonDetailView sermonId={s.id} />);
    await screen.findByRole('heading', { name: s.title });
    expect(container.querySelector('img, script, b')).toBeNull();
  });

  it('keeps the confirming state when a delete fails', async () => {
    const s = sermon();
    serve(s, (method) => (method === 'DELETE' ? json({ detail: 'nope' }, 500) : undefined));
    render(<SermonDetailView sermonId={s.id} />);
    const more = await screen.findByRole('button', { name: 'More actions' });
    await userEvent.click(more);
    await userEvent.click(await screen.findByRole('menuitem', { name: /Delete sermon/ }));
    await userEvent.click(screen.getByRole('button', { name: 'Confirm delete' }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('Could not delete the sermon.', expect.anything()));
    expect(screen.getByRole('button', { name: 'Confirm delete' })).toBeEnabled();
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.getByRole('button', { name: 'More actions' })).toBeInTheDocument();
  });

  it('steps through transcript matches with Enter and Shift+Enter, wrapping around', async () => {
    const s = sermon({ transcript: 'Grace. More grace (GRACE) and grace.' });
    serve(s);
    render(<SermonDetailView sermonId={s.id} />);
    await userEvent.click(await screen.findByRole('tab', { name: 'Transcript' }));
    const search = screen.getByRole('searchbox', { name: 'Search the transcript' });
    await userEvent.type(search, 'grace');
    const position = () => document.querySelector('[data-match-position]')?.textContent;
    expect(position()).toBe('1 of 4');
    act(() => void fireEvent.keyDown(search, { key: 'Enter', shiftKey: true }));
    expect(position()).toBe('4 of 4');
    act(() => void fireEvent.keyDown(search, { key: 'Enter' }));
    expect(position()).toBe('1 of 4');
    expect(document.querySelector('mark[data-current]')?.textContent).toBe('Grace');
    await userEvent.clear(search);
    await userEvent.type(search, 'mercy');
    expect(position()).toBe('No results');
    expect(screen.getByRole('button', { name: 'Next match' })).toBeDisabled();
  });
});
