import { render } from '@testing-library/react';
import fc from 'fast-check';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { parseMessage } from '@/lib/service';
import { isValidShape } from '@/lib/theme/geometry';
import type { ThemePreset } from '@/lib/theme/types';
import { propertyRuns, propertyTimeout } from '@/test/property';
import { layOutVerseBodies } from '@/test/stageLayout';
import { withinMs } from '@/test/withinMs';
import { DisplayPage } from './DisplayPage';
import { openLastSocket, stubWebSocket } from '@/test/fakeSocket';
import { anyFrame, junkFrame, themeLike, themeListLike, themeWithSizes, verseFrame, wordsText } from '@/test/socketFrames';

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

function mountDisplay(channel = 'side', theme?: string) {
  const pinned = theme === undefined ? '' : `&theme=${encodeURIComponent(theme)}`;
  history.replaceState(null, '', `/display/?session=ABC234&channel=${channel}${pinned}`);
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

/** A stored Program theme and library, and the theme the page is pinned to: one of the library's, another, or none. */
const storedThemes = fc.tuple(themeLike, themeListLike).chain(([program, library]) => {
  const ids = library.flatMap((t) => (isRecord(t) && typeof own(t, 'id') === 'string' ? [own(t, 'id') as string] : []));
  return fc.record({
    program: fc.constant(program),
    library: fc.constant(library),
    themeId: fc.option(fc.constantFrom('default', '', 'b', ...ids)),
  });
});

/** How long a jsdom page may take over one frame: far beyond a real one, short of a page that never answers. */
const FRAME_MS = 5000;
/** Layouts of the verse body the fit may take for one verse, whatever the sizes. */
const FIT_LAYOUTS = 40;

describe('display page under any theme', () => {
  it('shows each verse at once, whatever sizes the theme gives its text', () => {
    fc.assert(
      fc.property(
        fc.constantFrom('theme message', 'stored Program theme'),
        themeWithSizes,
        fc.array(wordsText, { minLength: 3, maxLength: 4 }),
        (door, theme, texts) => {
          if (door === 'stored Program theme') localStorage.setItem('veltrane-active-preset', JSON.stringify(theme));
          const { layouts } = layOutVerseBodies();
          const { view, send } = withinMs(FRAME_MS, () => mountDisplay());
          try {
            texts.forEach((text, i) => {
              // A page that shows a verse takes the theme, and the next verses come under it.
              if (i === 1 && door === 'theme message') withinMs(FRAME_MS, () => send(JSON.stringify({ type: 'theme', theme })));
              const before = layouts();
              withinMs(FRAME_MS, () => send(verseFrame(text, `Verse ${i}`)));
              expect(shown(view.container).verse, `verse ${i}`).toBe(squash(text));
              expect(layouts() - before, `layouts of verse ${i}`).toBeLessThanOrEqual(FIT_LAYOUTS);
            });
            expectSomethingOnScreen(view.container);
          } finally {
            view.unmount();
          }
        },
      ),
      // A page stopped mid-frame is no page to shrink on.
      { ...propertyRuns(60), endOnFailure: true },
    );
  }, propertyTimeout);

  it('starts with whatever themes are stored, and shows its verse', () => {
    fc.assert(
      fc.property(storedThemes, wordsText, ({ program, library, themeId }, text) => {
        localStorage.clear();
        localStorage.setItem('veltrane-active-preset', JSON.stringify(program));
        localStorage.setItem('veltrane-theme-presets', JSON.stringify(library));
        const { view, send } = mountDisplay('side', themeId ?? undefined);
        try {
          expectSomethingOnScreen(view.container);
          send(verseFrame(text));
          expectSomethingOnScreen(view.container);
          expect(shown(view.container).verse).toBe(squash(text));
        } finally {
          view.unmount();
        }
      }),
      // The first failing start is clear enough; shrinking a chained library takes minutes of pages.
      { ...propertyRuns(60), endOnFailure: true },
    );
  }, propertyTimeout);

  it('reads every theme it is sent keeping the fields no rule covers, at every level, under their own names', () => {
    fc.assert(
      fc.property(themeLike, fc.constantFrom('theme', 'channel_theme'), (theme, type) => {
        const frame = JSON.stringify({ type, channel_id: 'side', theme });
        const sent = (JSON.parse(frame) as { theme: unknown }).theme;
        const read = (parseMessage(frame) as { theme: ThemePreset | null }).theme;
        if (!isRecord(sent)) {
          expect(read).toBeNull();
          return;
        }
        for (const [path, value] of unknownFields(sent, read!)) expect(valueAt(read, path), path.join('.')).toEqual(value);
      }),
      propertyRuns(300),
    );
  });
});

type Json = Record<string, unknown>;
const isRecord = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);
const own = (v: unknown, key: string | number): unknown =>
  isRecord(v) || Array.isArray(v) ? (Object.prototype.hasOwnProperty.call(v, key) ? (v as Json)[key] : undefined) : undefined;
const valueAt = (v: unknown, path: (string | number)[]) => path.reduce(own, v);

const THEME_FIELDS = ['id', 'name', 'builtin', 'font_family', 'font_weight', 'reference_scale', 'font_scale', 'background',
  'background_image', 'text_color', 'accent_color', 'highlight_color', 'text_shadow', 'animation', 'lower_third', 'custom_font',
  'verse_fit', 'hide_verse_numbers', 'verse_max_lines', 'translation_display', 'receives_banner_alerts', 'position',
  'content_width', 'layout_order', 'elements', 'shapes'];
const STYLE_FIELDS = ['font_family', 'scale', 'font_px', 'color', 'text_shadow', 'visible', 'align', 'rotation', 'position',
  'width', 'height', 'line_height', 'locked'];
const SHAPE_FIELDS = ['id', 'kind', 'name', 'x', 'y', 'width', 'height', 'fill', 'opacity', 'radius', 'rotation', 'visible', 'locked'];

/**
 * The fields of a sent theme that no reading rule covers, with where they must stand in the theme
 * read: top-level, in the elements and each element style, in a usable uploaded font, and in each
 * drawable shape (after the lower-third band, when reading put one first).
 */
function unknownFields(sent: Json, read: ThemePreset): [(string | number)[], unknown][] {
  const out: [(string | number)[], unknown][] = [];
  const others = (record: Json, known: string[], at: (string | number)[]) => {
    for (const [key, value] of Object.entries(record)) if (!known.includes(key)) out.push([[...at, key], value]);
  };
  others(sent, THEME_FIELDS, []);
  const elements = own(sent, 'elements');
  if (isRecord(elements)) {
    others(elements, ['reference', 'translation', 'verse'], ['elements']);
    for (const key of ['reference', 'translation', 'verse']) {
      const style = own(elements, key);
      if (isRecord(style)) others(style, STYLE_FIELDS, ['elements', key]);
    }
  }
  const font = own(sent, 'custom_font');
  if (isRecord(font) && typeof own(font, 'family') === 'string' && typeof own(font, 'url') === 'string') others(font, ['family', 'url'], ['custom_font']);
  const shapes = own(sent, 'shapes');
  if (Array.isArray(shapes)) {
    const drawable = shapes.filter(isValidShape) as unknown as Json[];
    const shift = (read.shapes?.length ?? 0) - drawable.length;
    drawable.forEach((shape, i) => others(shape, SHAPE_FIELDS, ['shapes', i + shift]));
  }
  return out;
}
