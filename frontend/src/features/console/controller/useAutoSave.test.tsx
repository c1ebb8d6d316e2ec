import { act, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TEN, mounted, posts, preach, record, route, service, useFakeService, useFakeSockets } from './fakeService.testkit';

useFakeService();
const sockets = useFakeSockets();

describe('sermon ids and saves', () => {
  const sermonPosts = () => posts('/api/sermons/').map((p) => decodeURIComponent(p.path.slice('/api/sermons/'.length)));

  it('a reload, a dialog save and a quick leave after it each start a new sermon id, stored before the page can go', async () => {
    const ids: string[] = [];
    const first = await mounted();
    ids.push(first.result.current.snapshot.sermonId);
    expect(localStorage.getItem('veltrane-sermon-gen')).toBe(ids[0].split(':')[1]);
    first.unmount(); // a reload, a crash or a window close
    const second = await mounted();
    ids.push(second.result.current.snapshot.sermonId);
    act(() => second.result.current.onSermonSaved()); // saved by hand while not listening: the next sermon
    ids.push(second.result.current.snapshot.sermonId);
    second.unmount(); // left at once
    const third = await mounted();
    ids.push(third.result.current.snapshot.sermonId);
    expect(new Set(ids).size).toBe(4);
    expect(ids.every((id) => id.startsWith('SESS01:'))).toBe(true);
  });

  it.each([
    [200, false],
    [404, true],
    [500, true],
  ])('a leave save answered %i leaves the sermon dirty: %s', async (status, dirty) => {
    vi.mocked(fetch).mockImplementation(async (input: any, init: RequestInit = {}) => {
      const url = new URL(input);
      service.calls.push({ method: init.method ?? 'GET', path: url.pathname, body: init.body ? JSON.parse(String(init.body)) : undefined });
      if (url.pathname.startsWith('/api/sermons/')) return new Response('{}', { status });
      return route(url.pathname, init.method ?? 'GET', init.body ? JSON.parse(String(init.body)) : undefined);
    });
    const { result } = await mounted();
    await preach(() => result.current, sockets);
    await act(() => result.current.saveSermonNow());
    expect(sermonPosts()).toEqual([result.current.snapshot.sermonId]);
    expect(result.current.snapshot.dirty).toBe(dirty);
  });

  it.each([
    ['an unsaved sermon too long for a beacon is kept and sent by the next console under its own id', false],
    ['a sermon saved just before the page goes is neither beaconed nor sent again', true],
  ])('%s', async (_name, savedFirst) => {
    const beacons: string[] = [];
    Object.defineProperty(navigator, 'sendBeacon', { configurable: true, value: (url: string) => beacons.push(url) > 0 });
    const first = await mounted();
    const long = ' And the word went out to every corner of the land.'.repeat(1500);
    await preach(() => first.result.current, sockets, long);
    const id = first.result.current.snapshot.sermonId;
    const before = posts('/api/sermons/').length + (savedFirst ? 1 : 0);
    await act(async () => {
      if (savedFirst) await first.result.current.saveSermonNow();
      // A leave or a reload: the page hides as soon as the save is answered, before React has drawn the saved state.
      window.dispatchEvent(new Event('pagehide'));
    });
    first.unmount();
    const second = await mounted();
    const sent = posts('/api/sermons/').slice(before);
    expect(beacons).toEqual([]);
    if (savedFirst) expect(sent).toEqual([]);
    else {
      expect(sent.map((p) => decodeURIComponent(p.path.slice('/api/sermons/'.length)))).toEqual([id]);
      expect((sent[0].body as { transcript: string }).transcript).toBe(TEN + long);
    }
    expect(second.result.current.snapshot.sermonId).not.toBe(id);
    // Kept until its send was answered as saved.
    await waitFor(() => expect(localStorage.getItem('veltrane-unsent-sermon')).toBeNull());
    delete (navigator as unknown as Record<string, unknown>).sendBeacon;
  });

  it.each([
    ['"Keep in Library" and a new title made meanwhile stay; the transcript heard since goes with them', 'kept', true],
    ['an outline and quotes generated in the library meanwhile do not hold the transcript back', 'generated', true],
    ['a sermon deleted in the library meanwhile does not come back', 'deleted', false],
  ])('a kept copy only adds what the service did not get: %s', async (_n, meanwhile, sent) => {
    Object.defineProperty(navigator, 'sendBeacon', { configurable: true, value: () => true });
    const first = await mounted();
    const long = ' And the word went out to every corner of the land.'.repeat(1500);
    await preach(() => first.result.current, sockets, long);
    await act(() => first.result.current.saveSermonNow());
    const id = first.result.current.snapshot.sermonId;
    act(() => sockets.list.at(-1)!.onmessage!({ data: JSON.stringify({ type: 'transcript', text: 'The closing prayer.', timestamp: 9 }) }));
    await act(async () => void window.dispatchEvent(new Event('pagehide')));
    first.unmount();
    expect(localStorage.getItem('veltrane-unsent-sermon')).not.toBeNull();
    if (meanwhile === 'kept') Object.assign(service.sermons.get(id)!, { auto_saved: false, title: 'Grace That Holds', preacher: 'Ruth' });
    else if (meanwhile === 'generated') Object.assign(service.sermons.get(id)!, { outline: { outline_md: '# Grace' }, quotes: [{ id: 'q', quote_text: 'Grace holds.' }] });
    else service.sermons.delete(id);
    const before = posts('/api/sermons/').length;
    await mounted();
    await waitFor(() => expect(localStorage.getItem('veltrane-unsent-sermon')).toBeNull());
    expect(posts('/api/sermons/').length - before).toBe(sent ? 1 : 0);
    if (meanwhile === 'kept') expect(service.sermons.get(id)).toMatchObject({ auto_saved: false, title: 'Grace That Holds', preacher: 'Ruth', transcript: `${TEN + long} The closing prayer.` });
    else if (sent) expect(service.sermons.get(id)).toMatchObject({ transcript: `${TEN + long} The closing prayer.` });
    else expect(service.sermons.has(id)).toBe(false);
    delete (navigator as unknown as Record<string, unknown>).sendBeacon;
  });

  it('a page the browser keeps in its page cache and shows again leaves no kept copy behind', async () => {
    const { result } = await mounted();
    await preach(() => result.current, sockets, ' And the word went out to every corner of the land.'.repeat(1500));
    const hide = new Event('pagehide') as PageTransitionEvent;
    Object.defineProperty(hide, 'persisted', { value: true });
    act(() => void window.dispatchEvent(hide));
    expect(localStorage.getItem('veltrane-unsent-sermon')).not.toBeNull();
    const show = new Event('pageshow') as PageTransitionEvent;
    Object.defineProperty(show, 'persisted', { value: true });
    act(() => void window.dispatchEvent(show));
    expect(localStorage.getItem('veltrane-unsent-sermon')).toBeNull();
  });

  it("inside the shell, the closing event saves the sermon and answers only once the save is answered", async () => {
    const handlers = new Map<string, (e: { event: string; payload: unknown }) => void>();
    const invoked: string[] = [];
    (window as unknown as Record<string, unknown>).__VELTRANE_SHELL__ = {
      invoke: vi.fn(async (command: string) => {
        invoked.push(command);
        return null;
      }),
      listen: vi.fn(async (event: string, h: (e: { event: string; payload: unknown }) => void) => {
        handlers.set(event, h);
        return () => handlers.delete(event);
      }),
      label: 'main',
    };
    let answer!: () => void;
    vi.mocked(fetch).mockImplementation(async (input: any, init: RequestInit = {}) => {
      const url = new URL(input);
      const body = init.body ? JSON.parse(String(init.body)) : undefined;
      service.calls.push({ method: init.method ?? 'GET', path: url.pathname, body });
      if (url.pathname.startsWith('/api/sermons/')) {
        invoked.push('sermon saved');
        await new Promise<void>((resolve) => (answer = resolve));
        return new Response('{}');
      }
      return route(url.pathname, init.method ?? 'GET', body);
    });
    const { result } = await mounted();
    await preach(() => result.current, sockets);
    await waitFor(() => expect(handlers.has('app:closing')).toBe(true));
    act(() => handlers.get('app:closing')!({ event: 'app:closing', payload: { token: 7 } }));
    await waitFor(() => expect(invoked).toContain('sermon saved'));
    expect(invoked).not.toContain('app|closing_done');
    await act(async () => answer());
    await waitFor(() => expect(invoked.at(-1)).toBe('app|closing_done'));
    expect(posts('/api/sermons/')[0].body).toMatchObject({ auto_saved: true, transcript: TEN });
    expect(result.current.snapshot.dirty).toBe(false);
  });
});

