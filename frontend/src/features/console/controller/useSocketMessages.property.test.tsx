import { act, renderHook, waitFor } from '@testing-library/react';
import fc from 'fast-check';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { propertyRuns, propertyTimeout } from '@/test/property';
import { openLastSocket, stubConsoleService, stubWebSocket } from '@/test/fakeSocket';
import { anyFrame, verseFrame, wordsText } from '@/test/socketFrames';
import type { ConsoleState } from '../types';
import { useConsoleController } from './useConsoleController';

let logged: unknown[][];
beforeEach(() => {
  localStorage.clear();
  history.replaceState(null, '', '/control/?session=SESS01');
  stubWebSocket();
  stubConsoleService();
  vi.spyOn(window, 'confirm').mockReturnValue(true);
  logged = [];
  vi.spyOn(console, 'error').mockImplementation((...args) => void logged.push(args));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

/** A handler threw on a frame that was a JSON object: the dispatcher caught it and logged it. */
function handlerFailures(): string[] {
  return logged
    .filter((args) => String(args[0]).startsWith('Failed to parse WebSocket message'))
    .map((args) => String(args[1]))
    .filter((e) => !/SyntaxError|message is not an object/.test(e));
}

const isText = (v: unknown) => typeof v === 'string';
const isVerse = (v: unknown) => !!v && typeof v === 'object' && !Array.isArray(v) && isText((v as { reference: unknown }).reference);
/** What the console's panels read from the state must keep the types they are drawn with. */
function expectDrawableState(s: ConsoleState, frame: string) {
  const at = `after ${frame}`;
  expect([s.transcript, s.lastSegment, s.partial, s.translation].every(isText), at).toBe(true);
  expect(s.transcriptSegments.every((g) => isText(g.text) && Number.isFinite(g.elapsed_s)), at).toBe(true);
  expect(s.programVerse === null || isVerse(s.programVerse), at).toBe(true);
  expect(s.passageVerses.every(isVerse), at).toBe(true);
  expect(s.deck.every((d) => isVerse(d.verse) && Number.isFinite(d.confidence)), at).toBe(true);
  expect(s.history.every((h) => isVerse(h.verse)), at).toBe(true);
}

async function listeningConsole() {
  const hook = renderHook(() => useConsoleController());
  await waitFor(() => expect(hook.result.current.state.metadataReady).toBe(true));
  act(() => hook.result.current.startListening());
  return { hook, send: openLastSocket() };
}

/**
 * Faults these properties once found in the console's message handling, each with a frame that
 * showed it; replayed as fixed cases besides the random ones.
 */
const FOUND_FAULTS: { frame: string; fault: string }[] = [
  {
    frame: '{"type":"transcript_partial","text":[]}',
    fault: 'a partial transcript that is not text is stored as the partial line',
  },
  {
    frame: '{"type":"transcript","text":[]}',
    fault: 'a transcript line that is not text, or has no numeric time, is appended and the console throws or keeps a broken segment',
  },
  {
    frame: '{"type":"scripture","verses":[{}]}',
    fault: 'detected or suggested verses that are not verse objects with a text reference go into the program, On Deck and history',
  },
  {
    frame: '{"type":"translation_change"}',
    fault: 'a translation change without a text code, or with updated verses that are not verses, is stored and the console throws',
  },
];

describe('console under arbitrary service frames', () => {
  it('handles every frame without a failing handler and keeps a state its panels can draw', async () => {
    await fc.assert(
      fc.asyncProperty(fc.array(anyFrame, { minLength: 1, maxLength: 10 }), async (frames) => {
        const { hook, send } = await listeningConsole();
        try {
          for (const frame of frames) {
            send(frame);
            expect(handlerFailures(), `handler failed on ${frame}`).toEqual([]);
            expectDrawableState(hook.result.current.state, frame);
          }
        } finally {
          hook.unmount();
        }
      }),
      propertyRuns(30),
    );
  }, propertyTimeout);

  it('still takes a good detection after malformed frames', async () => {
    await fc.assert(
      fc.asyncProperty(fc.array(anyFrame, { maxLength: 6 }), wordsText, async (frames, text) => {
        const { hook, send } = await listeningConsole();
        try {
          for (const frame of frames) send(frame);
          send(verseFrame(text, 'John 3:17'));
          const s = hook.result.current.state;
          const seen = [s.programVerse, s.previewVerse, ...s.deck.map((d) => d.verse), ...s.history.map((h) => h.verse)];
          expect(seen.some((v) => v?.text === text), `detection lost after ${frames.join(' | ')}`).toBe(true);
        } finally {
          hook.unmount();
        }
      }),
      propertyRuns(15),
    );
  }, propertyTimeout);

  it.each(FOUND_FAULTS)('malformed frame: $fault', async ({ frame }) => {
    const { hook, send } = await listeningConsole();
    try {
      send(frame);
      expect(handlerFailures()).toEqual([]);
      expectDrawableState(hook.result.current.state, frame);
    } finally {
      hook.unmount();
    }
  });
});
