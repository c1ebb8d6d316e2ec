import { act, renderHook, waitFor } from '@testing-library/react';
import { useLayoutEffect } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { BugReportContextProvider } from '@/lib/bugReport';
import { OutputsProvider, useOutputsBroadcast } from '@/lib/outputs';
import { JOHN, mounted, useFakeService, verse } from './fakeService.testkit';
import { useConsoleController } from './useConsoleController';

const provider = vi.hoisted(() => ({ current: null as BugReportContextProvider | null }));
vi.mock('@/lib/bugReport', async (original) => ({
  ...(await original<typeof import('@/lib/bugReport')>()),
  setBugReportContextProvider: (p: BugReportContextProvider) => {
    provider.current = p;
    return () => undefined;
  },
}));

useFakeService();

describe('bug-report context', () => {
  it('names the engine, null without one, and leaves the routing record out without one', async () => {
    await mounted();
    const context = provider.current!();
    expect(context).toHaveProperty('asrBackend', null);
    expect(context).toMatchObject({ transcript: '', recentVerses: [] });
    expect(context).not.toHaveProperty('routingDiagnostics');
  });
});

describe('the broadcast state the previews draw', () => {
  // The previews draw in the same pass as the console's monitors: no drawn state of the page has
  // the console on one verse and the previews on another.
  it('changes in the same render as the console state, on every change of the Program and the switch', async () => {
    const drawn: Array<[string, string]> = [];
    const { result } = renderHook(
      () => {
        const c = useConsoleController();
        const { broadcast } = useOutputsBroadcast();
        const key = (v: { canonical: string } | null, live: boolean) => `${v?.canonical ?? '-'} ${live ? 'live' : 'blank'}`;
        useLayoutEffect(() => {
          drawn.push([key(c.state.programVerse, c.state.displayLive), key(broadcast.programVerse, broadcast.displayLive)]);
        });
        return c;
      },
      { wrapper: OutputsProvider },
    );
    await waitFor(() => expect(result.current.state.metadataReady).toBe(true));
    await act(() => result.current.presentVerse(JOHN));
    await act(() => result.current.presentVerse(verse('Genesis', 'GEN', 1, 1)));
    await act(async () => void (await result.current.clearDisplay()));
    expect(drawn.map(([, b]) => b)).toEqual(expect.arrayContaining(['JHN:3:16 live', 'GEN:1:1 live']));
    expect(drawn.at(-1)![1]).toMatch(/blank$/);
    // (The first drawing is the holder's own idle state, before the console has handed it anything.)
    expect(drawn.slice(1).filter(([c, b]) => c !== b)).toEqual([]);
  });
});
