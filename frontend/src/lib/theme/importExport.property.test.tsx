import { render } from '@testing-library/react';
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { themeStageProps } from '@/components/stage/themeBinding';
import { VerseStage } from '@/components/stage/VerseStage';
import { propertyRuns, propertyTimeout } from '@/test/property';
import { themeLike, wordsText } from '@/test/socketFrames';
import { isTransparentPreset, receivesBannerAlerts, stageStyle } from './geometry';
import { buildThemeFile, parseThemeImport, THEME_FILE_KIND } from './importExport';
import type { ThemePreset } from './types';

const IMPORT_ERRORS = ['Not valid JSON', 'Unrecognised theme file', 'No valid presets found in file'];

/** A file as a person might pick one: an export, a bare theme, a list, or anything else. */
const themeFileText = fc.oneof(
  fc.record(
    { kind: fc.oneof(fc.constant(THEME_FILE_KIND), fc.jsonValue()), version: fc.jsonValue(), presets: fc.array(themeLike, { maxLength: 4 }) },
    { requiredKeys: ['presets'] },
  ).map((f) => JSON.stringify(f)),
  fc.array(themeLike, { maxLength: 4 }).map((l) => JSON.stringify(l)),
  themeLike.map((t) => JSON.stringify(t)),
  fc.string(),
);

function importOrError(text: string): ThemePreset[] | string {
  try {
    return parseThemeImport(text);
  } catch (e) {
    expect(e, `import threw a non-error for ${text}`).toBeInstanceOf(Error);
    return (e as Error).message;
  }
}

describe('theme import of arbitrary files', () => {
  it('gives themes with a name and distinct ids, or one of its own error messages', () => {
    fc.assert(
      fc.property(themeFileText, (text) => {
        const result = importOrError(text);
        if (typeof result === 'string') {
          expect(IMPORT_ERRORS).toContain(result);
          return;
        }
        expect(result.length).toBeGreaterThan(0);
        for (const t of result) {
          expect(typeof t.id === 'string' && t.id.trim() !== '', `id of ${JSON.stringify(t)}`).toBe(true);
          expect(typeof t.name, `name of ${JSON.stringify(t)}`).toBe('string');
        }
        expect(new Set(result.map((t) => t.id)).size).toBe(result.length);
      }),
      propertyRuns(300),
    );
  }, propertyTimeout);

  it('imports its own export of what it imported unchanged', () => {
    fc.assert(
      fc.property(themeFileText, (text) => {
        const first = importOrError(text);
        if (typeof first === 'string') return;
        const again = parseThemeImport(JSON.stringify(buildThemeFile(first)));
        expect(again).toEqual(first);
      }),
      // A line limit under one was once floored to 0 and kept, then dropped on the next import.
      { ...propertyRuns(300), examples: [['[{"verse_max_lines":0.5}]']] },
    );
  }, propertyTimeout);

  it('draws the verse with every imported theme', () => {
    fc.assert(
      fc.property(themeFileText, wordsText, (text, verseText) => {
        const themes = importOrError(text);
        if (typeof themes === 'string') return;
        for (const theme of themes) {
          expect(() => [stageStyle(theme), isTransparentPreset(theme), receivesBannerAlerts(theme)]).not.toThrow();
          const view = render(
            <VerseStage verse={{ reference: 'John 3:16', text: verseText }} translationLabel="KJV" {...themeStageProps(theme)} />,
          );
          const body = view.container.querySelector('[data-verse-body]');
          expect(body?.textContent?.replace(/\s+/g, ' ').trim(), `theme ${JSON.stringify(theme)}`).toBe(verseText);
          view.unmount();
        }
      }),
      propertyRuns(50),
    );
  }, propertyTimeout);
});
