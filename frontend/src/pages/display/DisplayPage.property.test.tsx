import { render } from '@testing-library/react';
import fc from 'fast-check';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { propertyRuns, propertyTimeout } from '@/test/property';
import { DisplayPage } from './DisplayPage';
import { openLastSocket, stubWebSocket } from '@/test/fakeSocket';
import { anyFrame, junkFrame, verseFrame, wordsText } from '@/test/socketFrames';

let warn: { mock: { calls: unknown[][] } };
beforeEach(() => {
  localStorage.clear();
  stubWebSocket();
  vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 404 })));
  // Malformed frames are logged by design; the checks below look at the page itself.
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

const squash = (s: string | null | undefined) => (s ?? '').replace(/\s+/g, ' ').trim();

/** What the audience sees, read from the DOM. */
function shown(container: HTMLElement) {
  const root = container.querySelector('[data-page="display"]');
  const body = root?.querySelector('[data-verse-body]');
  return {
    root,
    watermark: !!root?.querySelector('[data-watermark]'),
    unavailable: !!root?.querySelector('[data-verse-unavailable]'),
    verse: body ? squash(body.textContent) : null,
  };
}

function mountDisplay(channel = 'side') {
  history.replaceState(null, '', `/display/?session=ABC234&channel=${channel}`);
  const view = render(<DisplayPage />);
  return { view, send: openLastSocket() };
}

/** A frame that could not be drawn: the stage boundary stood in with the last good one. */
const boundaryTrips = () =>
  warn.mock.calls.filter((c) => String(c[0]).startsWith('Display frame could not be drawn')).length;

/** Never blank: exactly one of the watermark, a drawn verse or the unavailable notice. */
function expectSomethingOnScreen(container: HTMLElement) {
  expect(boundaryTrips(), 'a frame failed to draw').toBe(0);
  const s = shown(container);
  expect(s.root, 'the display page is gone').not.toBeNull();
  const drawn = [s.watermark, s.verse !== null && s.verse !== '', s.unavailable].filter(Boolean).length;
  expect(drawn, `display shows ${drawn} things: ${container.innerHTML.slice(0, 300)}`).toBe(1);
}

describe('display page under arbitrary service frames', () => {
  it('always shows the watermark, a verse or the unavailable notice, whatever arrives', () => {
    fc.assert(
      fc.property(fc.array(anyFrame, { minLength: 1, maxLength: 12 }), (frames) => {
        const { view, send } = mountDisplay();
        try {
          for (const frame of frames) {
            send(frame);
            expectSomethingOnScreen(view.container);
          }
        } finally {
          view.unmount();
        }
      }),
      propertyRuns(40),
    );
  }, propertyTimeout);

  it('keeps the last good verse through malformed frames of every type, then follows the next verse', () => {
    fc.assert(
      fc.property(
        wordsText,
        fc.array(junkFrame, { minLength: 1, maxLength: 10 }),
        wordsText,
        (first, junk, next) => {
          const { view, send } = mountDisplay();
          try {
            send(verseFrame(first));
            expect(shown(view.container).verse).toBe(squash(first));
            for (const frame of junk) {
              send(frame);
              expect(boundaryTrips(), `a frame failed to draw: ${frame}`).toBe(0);
              expect(shown(view.container).verse, `after ${frame}`).toBe(squash(first));
            }
            send(verseFrame(next));
            expect(shown(view.container).verse).toBe(squash(next));
          } finally {
            view.unmount();
          }
        },
      ),
      propertyRuns(40),
    );
  }, propertyTimeout);

  it('keeps the watermark after a clear through malformed frames', () => {
    fc.assert(
      fc.property(wordsText, fc.array(junkFrame, { minLength: 1, maxLength: 10 }), (first, junk) => {
        const { view, send } = mountDisplay();
        try {
          send(verseFrame(first));
          send(JSON.stringify({ type: 'display_clear' }));
          for (const frame of junk) {
            send(frame);
            const s = shown(view.container);
            expect(s.watermark && s.verse === null, `after ${frame}`).toBe(true);
          }
        } finally {
          view.unmount();
        }
      }),
      propertyRuns(25),
    );
  }, propertyTimeout);
});
