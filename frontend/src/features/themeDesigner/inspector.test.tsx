import { useRef, useState } from 'react';
import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { ThemeElementKey, ThemePreset } from '@/lib/theme/types';
import { mergeTheme } from './draftHistory';
import { Inspector } from './ThemeInspector';

const noop = () => {};

/** The inspector as the designer hosts it: the draft and the selection live above it. */
function Host() {
  const [draft, setDraft] = useState<ThemePreset>({ id: 'preset-1', name: 'Mine', background_image: 'http://svc/a/photo.jpg' });
  const [selected, setSelected] = useState<ThemeElementKey | null>(null);
  const remembered = useRef<string | null>(null);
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
        update={(patch) => setDraft((d) => mergeTheme(d, patch))}
        updateElement={noop}
        updateShape={noop}
        removeShape={noop}
        onDuplicate={noop}
        onTestAnimation={noop}
        uploading={null}
        onUploadImage={noop}
        onUploadFont={noop}
        rememberedImage={remembered}
      />
    </>
  );
}

describe('background image', () => {
  it('set aside by Colour comes back with Image after an element was selected in between', () => {
    render(<Host />);
    fireEvent.click(screen.getByRole('button', { name: 'Solid colour or gradient' }));
    expect(screen.getByRole('status')).toBeEmptyDOMElement();
    fireEvent.click(screen.getByRole('button', { name: 'toggle verse' }));
    screen.getByText('Editing: Verse body');
    fireEvent.click(screen.getByRole('button', { name: 'toggle verse' }));
    fireEvent.click(screen.getByRole('button', { name: 'Background image' }));
    expect(screen.getByRole('status')).toHaveTextContent('http://svc/a/photo.jpg');
  });
});
