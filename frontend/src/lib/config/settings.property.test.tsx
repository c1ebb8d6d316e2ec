import { act, render, renderHook, waitFor } from '@testing-library/react';
import fc from 'fast-check';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useConsoleController } from '@/features/console';
import { DisplayPage } from '@/pages/display/DisplayPage';
import { allPresets, getActivePreset, loadPresets } from '@/lib/theme/store';
import { stageStyle } from '@/lib/theme/geometry';
import { propertyRuns, propertyTimeout } from '@/test/property';
import { openLastSocket, stubConsoleService, stubWebSocket } from '@/test/fakeSocket';
import { themeLike, verseFrame, wordsText } from '@/test/socketFrames';
import { SETTINGS_KEYS } from './settings';

/**
 * Browser storage as older versions or a person with the developer tools may have left it:
 * any subset of the keys, each holding JSON of any shape (themes of any shape for the theme
 * keys) or text that is not JSON at all.
 */
const THEME_KEYS: string[] = [SETTINGS_KEYS.themePresets, SETTINGS_KEYS.activePreset];
const storedValue = (key: string) =>
  THEME_KEYS.includes(key)
    ? fc.oneof(fc.array(themeLike, { maxLength: 3 }).map((v) => JSON.stringify(v)), themeLike.map((v) => JSON.stringify(v)), fc.string())
    : fc.oneof(fc.jsonValue({ maxDepth: 2 }).map((v) => JSON.stringify(v)), fc.string(), fc.constantFrom('1', '0', 'true', 'null', ''));
const storage = fc
  .subarray(Object.values(SETTINGS_KEYS) as string[], { minLength: 1 })
  .chain((keys) => fc.tuple(...keys.map((k) => storedValue(k).map((v) => [k, v] as const))));

function fill(entries: readonly (readonly [string, string])[]) {
  localStorage.clear();
  for (const [k, v] of entries) localStorage.setItem(k, v);
}

beforeEach(() => {
  stubWebSocket();
  stubConsoleService();
  vi.spyOn(window, 'confirm').mockReturnValue(true);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

const squash = (s: string | null | undefined) => (s ?? '').replace(/\s+/g, ' ').trim();

describe('settings left in storage by older versions or by hand', () => {
  it('leave the theme store with themes that draw', () => {
    fc.assert(
      fc.property(storage, (entries) => {
        fill(entries);
        for (const theme of [...loadPresets(), ...allPresets(), getActivePreset()]) {
          if (theme === null) continue;
          expect(theme && typeof theme === 'object').toBe(true);
          expect(() => stageStyle(theme), JSON.stringify(theme)).not.toThrow();
        }
      }),
      propertyRuns(200),
    );
  }, propertyTimeout);

  it('let the display page start on its watermark and show the next verse', () => {
    fc.assert(
      fc.property(storage, wordsText, (entries, text) => {
        fill(entries);
        history.replaceState(null, '', '/display/?session=ABC234');
        const view = render(<DisplayPage />);
        try {
          const root = view.container.querySelector('[data-page="display"]');
          expect(root?.querySelector('[data-watermark]'), 'no watermark at start').not.toBeNull();
          openLastSocket()(verseFrame(text));
          expect(squash(view.container.querySelector('[data-verse-body]')?.textContent)).toBe(squash(text));
        } finally {
          view.unmount();
        }
      }),
      propertyRuns(25),
    );
  }, propertyTimeout);

  it('let the console start, listen and take a detection', async () => {
    await fc.assert(
      fc.asyncProperty(storage, wordsText, async (entries, text) => {
        fill(entries);
        history.replaceState(null, '', '/control/?session=SESS01');
        const hook = renderHook(() => useConsoleController());
        try {
          await waitFor(() => expect(hook.result.current.state.metadataReady).toBe(true));
          const s0 = hook.result.current.state;
          expect([s0.translation, s0.transcript, s0.partial].every((v) => typeof v === 'string')).toBe(true);
          act(() => hook.result.current.startListening());
          openLastSocket()(verseFrame(text, 'John 3:17'));
          const s = hook.result.current.state;
          const seen = [s.programVerse, s.previewVerse, ...s.deck.map((d) => d.verse), ...s.history.map((h) => h.verse)];
          expect(seen.some((v) => v?.text === text)).toBe(true);
        } finally {
          hook.unmount();
        }
      }),
      propertyRuns(12),
    );
  }, propertyTimeout);
});
