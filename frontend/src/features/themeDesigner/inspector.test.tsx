import { useState } from 'react';
import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { ThemeElementKey, ThemeElementStyle, ThemePreset } from '@/lib/theme/types';
import { useBackgroundChoice } from './backgroundChoice';
import { mergeElement, mergeTheme } from './draftHistory';
import { EMPTY_SELECTION, selectionView, type Selection } from './selection';
import { Inspector } from './ThemeInspector';

const noop = () => {};

interface History {
  past: ThemePreset[];
  present: ThemePreset;
  future: ThemePreset[];
}

/** The inspector as the designer hosts it: the draft with its undo history and the selection live above it. */
function Host({
  image = 'http://svc/a/photo.jpg',
  background: colour,
  verse,
  select = null,
}: {
  image?: string;
  background?: string;
  verse?: ThemeElementStyle;
  select?: ThemeElementKey | null;
}) {
  const [history, setHistory] = useState<History>(() => ({
    past: [],
    present: { id: 'preset-1', name: 'Mine', background_image: image, ...(colour ? { background: colour } : {}), ...(verse ? { elements: { verse } } : {}) },
    future: [],
  }));
  const draft = history.present;
  const setDraft = (edit: (d: ThemePreset) => ThemePreset) => setHistory((h) => ({ past: [...h.past, h.present], present: edit(h.present), future: [] }));
  const undo = () => setHistory((h) => (h.past.length ? { past: h.past.slice(0, -1), present: h.past[h.past.length - 1], future: [h.present, ...h.future] } : h));
  const redo = () => setHistory((h) => (h.future.length ? { past: [...h.past, h.present], present: h.future[0], future: h.future.slice(1) } : h));
  const [state, setState] = useState<Selection>({ ...EMPTY_SELECTION, elementKey: select });
  const selection = selectionView(state, setState);
  const update = (patch: Partial<ThemePreset>) => setDraft((d) => mergeTheme(d, patch));
  const background = useBackgroundChoice(draft, update);
  return (
    <>
      <button type="button" onClick={() => selection.selectElement(selection.elementKey ? null : 'verse')}>
        toggle verse
      </button>
      <button type="button" onClick={undo}>
        undo
      </button>
      <button type="button" onClick={redo}>
        redo
      </button>
      <output>{draft.background_image}</output>
      <Inspector
        draft={draft}
        readonly={false}
        selection={selection}
        update={update}
        updateElement={(key, patch) => setDraft((d) => mergeElement(d, key, patch))}
        updateShape={noop}
        removeShape={noop}
        onDuplicate={noop}
        onTestAnimation={noop}
        uploading={null}
        onUploadImage={noop}
        onUploadFont={noop}
        background={background}
      />
    </>
  );
}

const toggleVerse = () => {
  fireEvent.click(screen.getByRole('button', { name: 'toggle verse' }));
  screen.getByText('Editing: Verse body');
  fireEvent.click(screen.getByRole('button', { name: 'toggle verse' }));
};

describe('background image', () => {
  it('Image chosen before anything is uploaded stays chosen across a selection', () => {
    render(<Host image="" />);
    fireEvent.click(screen.getByRole('button', { name: 'Background image' }));
    toggleVerse();
    expect(screen.getByRole('button', { name: 'Background image' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('button', { name: 'Upload image' })).toBeTruthy();
  });

  it('set aside by Colour comes back with Image after an element was selected in between', () => {
    render(<Host />);
    fireEvent.click(screen.getByRole('button', { name: 'Solid colour or gradient' }));
    expect(screen.getByRole('status')).toBeEmptyDOMElement();
    toggleVerse();
    fireEvent.click(screen.getByRole('button', { name: 'Background image' }));
    expect(screen.getByRole('status')).toHaveTextContent('http://svc/a/photo.jpg');
  });
});

describe('background mode under undo and redo', () => {
  const MODES = { color: 'Solid colour or gradient', image: 'Background image', transparent: 'Transparent (composite over video)' } as const;
  const shown = () => (Object.keys(MODES) as (keyof typeof MODES)[]).filter((m) => screen.getByRole('button', { name: MODES[m] }).getAttribute('aria-pressed') === 'true');
  const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

  it.each([
    ['an image, switched to Colour', { image: 'http://svc/a/photo.jpg' }, 'color', 'image'],
    ['a colour, switched to Transparent', { image: '' }, 'transparent', 'color'],
    ['transparent, switched to Image before any image is there', { image: '', background: 'transparent' }, 'image', 'transparent'],
  ] as const)('%s: undo shows the mode before, redo the mode chosen', (_n, start, chosen, before) => {
    render(<Host {...start} />);
    expect(shown()).toEqual([before]);
    press(MODES[chosen]);
    expect(shown()).toEqual([chosen]);
    press('undo');
    expect(shown()).toEqual([before]);
    press('redo');
    expect(shown()).toEqual([chosen]);
  });
});

describe('element editor', () => {
  it.each([
    [{ height: 30 }, false],
    [{ width: 60 }, true],
    [{ width: 60, height: 30 }, true],
  ])('verse box %j shows the Width-slider warning: %s', (verse, shown) => {
    render(<Host verse={verse} select="verse" />);
    expect(screen.queryByText('Verse box — overrides the theme\'s Width slider.') !== null).toBe(shown);
  });

  it('a shadow of "None" stays chosen; "Match global" goes back to the theme', () => {
    render(<Host select="verse" />);
    const pressed = (name: string) => screen.getByRole('button', { name }).getAttribute('aria-pressed');
    expect(pressed('Match global')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'None' }));
    expect([pressed('None'), pressed('Match global')]).toEqual(['true', 'false']);
    fireEvent.click(screen.getByRole('button', { name: 'Match global' }));
    expect([pressed('None'), pressed('Match global')]).toEqual(['false', 'true']);
  });
});
