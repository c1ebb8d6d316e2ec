import { useState } from 'react';
import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { ThemeElementKey, ThemePreset } from '@/lib/theme/types';
import { useBackgroundChoice } from './backgroundChoice';
import { mergeTheme } from './draftHistory';
import { Inspector } from './ThemeInspector';

const noop = () => {};

/** The inspector as the designer hosts it: the draft and the selection live above it. */
function Host({ image = 'http://svc/a/photo.jpg' }: { image?: string }) {
  const [draft, setDraft] = useState<ThemePreset>({ id: 'preset-1', name: 'Mine', background_image: image });
  const [selected, setSelected] = useState<ThemeElementKey | null>(null);
  const update = (patch: Partial<ThemePreset>) => setDraft((d) => mergeTheme(d, patch));
  const background = useBackgroundChoice(draft, update);
  return (
    <>
      <button type="button" onClick={() => setSelected(selected ? null : 'verse')}>
        toggle verse
      </button>
      <output>{draft.background_image}</output>
      <Inspector
        draft={draft}
        readonly={false}
        selectedElement={selected}
        onSelectElement={setSelected}
        selectedShapeId={null}
        onSelectShape={noop}
        onClearSelection={() => setSelected(null)}
        update={update}
        updateElement={noop}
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
