import { act, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { APP_EVENTS, dispatchAppEvent } from '@/lib/config';
import { JOHN, mounted, posts, preach, useFakeService, useFakeSockets } from './fakeService.testkit';

useFakeService();
const sockets = useFakeSockets();

describe('session reset', () => {
  it('a reset event with no transcript and no history does nothing; with history it starts the next sermon', async () => {
    const { result } = await mounted();
    act(() => dispatchAppEvent(APP_EVENTS.sessionReset));
    expect(posts('/api/scripture/reset/')).toEqual([]);
    await act(() => result.current.presentVerse(JOHN));
    const gen = result.current.state.sermonGeneration;
    await act(async () => dispatchAppEvent(APP_EVENTS.sessionReset));
    await waitFor(() => expect(posts('/api/scripture/reset/')).toHaveLength(1));
    expect(result.current.state).toMatchObject({ history: [], programVerse: null, sermonGeneration: gen + 1 });
    expect(result.current.snapshot.sermonId).toBe(`SESS01:${gen + 1}`);
  });

  it('a socket that gives up ends listening and keeps the heard segments for the save dialog', async () => {
    const { result } = await mounted();
    await preach(() => result.current, sockets);
    expect(result.current.state.transcriptSegments).toHaveLength(1);
    sockets.refuse = true;
    act(() => sockets.list.at(-1)!.onclose!({ wasClean: false }));
    await waitFor(() => expect(result.current.state.listening).toBe(false), { timeout: 3000 });
    expect(result.current.state.savedSegments).toEqual(result.current.state.transcriptSegments);
  });
});
