// The inspector's background mode (colour, image or transparent) and the image set aside by
// leaving Image. Both are the designer's while it is open, so a selection in between (which shows
// another editor in the inspector's place) forgets neither.
import { useCallback, useRef, useState } from 'react';
import type { ThemePreset } from '@/lib/theme/types';

export type BackgroundMode = 'color' | 'image' | 'transparent';

export function backgroundModeOf(draft: ThemePreset): BackgroundMode {
  if (draft.background === 'transparent') return 'transparent';
  return draft.background_image ? 'image' : 'color';
}

/** The patch a background mode switch makes, and the image to remember for a later return to Image. */
export function backgroundSwitch(
  draft: ThemePreset,
  mode: BackgroundMode,
  remembered: string | null,
): { patch: Partial<ThemePreset>; remember: string | null } {
  const patch: Partial<ThemePreset> = {};
  let remember = remembered;
  if (mode === 'transparent') patch.background = 'transparent';
  else if (draft.background === 'transparent') patch.background = '';
  if (mode !== 'image' && draft.background_image) {
    remember = draft.background_image;
    patch.background_image = '';
  }
  if (mode === 'image' && !draft.background_image && remembered) patch.background_image = remembered;
  return { patch, remember };
}

export interface BackgroundChoice {
  mode: BackgroundMode;
  choose: (mode: BackgroundMode) => void;
}

/**
 * The mode shown: the draft's, but for a mode the draft cannot show by itself (Image chosen before
 * an image is there), which holds while the draft's background is still what the choice left. So an
 * undo or redo that changes the background shows the draft's mode, and another theme loaded shows
 * its own.
 */
export function useBackgroundChoice(draft: ThemePreset, update: (patch: Partial<ThemePreset>) => void): BackgroundChoice {
  const [chosen, setChosen] = useState<{ id: string; mode: BackgroundMode; left: BackgroundMode } | null>(null);
  const remembered = useRef<string | null>(null);
  if (chosen && chosen.id !== draft.id) setChosen(null);
  const own = backgroundModeOf(draft);
  const mode = chosen && chosen.id === draft.id && chosen.left === own ? chosen.mode : own;

  const latest = useRef({ draft, update });
  latest.current = { draft, update };
  const choose = useCallback((next: BackgroundMode) => {
    const { draft: current, update: apply } = latest.current;
    const { patch, remember } = backgroundSwitch(current, next, remembered.current);
    setChosen({ id: current.id, mode: next, left: backgroundModeOf({ ...current, ...patch }) });
    remembered.current = remember;
    if (Object.keys(patch).length > 0) apply(patch);
  }, []);
  return { mode, choose };
}
