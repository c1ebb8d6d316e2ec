import { act, renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { getActiveThemeId, loadPresets, savePreset, setActivePreset } from '@/lib/theme/store';
import type { ThemePreset } from '@/lib/theme/types';
import { useThemeDraft } from './useThemeDraft';

vi.mock('sonner', () => ({ toast: Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }) }));

const mine: ThemePreset = { id: 'preset-mine', name: 'Mine', background: '#111111' };

beforeEach(() => localStorage.clear());

function open() {
  return renderHook(() => useThemeDraft(null));
}

describe('useThemeDraft', () => {
  it('without a Program theme edits a copy of the default; saving stores it under "default"', async () => {
    const { result } = open();
    expect(result.current.draft.id).toBe('default');
    expect(result.current.readonly).toBe(false);
    act(() => result.current.rename('Sunday'));
    expect(result.current.isDirty).toBe(true);
    await act(() => result.current.save());
    expect(loadPresets().map((p) => [p.id, p.name])).toEqual([['default', 'Sunday']]);
    expect(result.current.isDirty).toBe(false);
  });

  it('undoing every edit makes the draft clean again', () => {
    savePreset(mine);
    setActivePreset(mine);
    const { result } = open();
    act(() => result.current.updateElement('verse', { width: 60 }));
    act(() => result.current.commitGesture());
    act(() => result.current.addShape({ kind: 'rect', x: 50, y: 50, width: 10, height: 10, fill: '#fff' }));
    expect(result.current.isDirty).toBe(true);
    act(() => result.current.undo());
    act(() => result.current.undo());
    expect(result.current.isDirty).toBe(false);
    expect(result.current.canUndo).toBe(false);
  });

  it('deleting the Program theme while editing it clears the Program theme and loads a new saved theme', async () => {
    savePreset(mine);
    setActivePreset(mine);
    const { result } = open();
    await act(() => result.current.remove('preset-mine'));
    expect(getActiveThemeId()).toBeNull();
    expect(result.current.activeId).toBeNull();
    expect(result.current.draft.name).toBe('New theme');
    expect(result.current.draft.id).toMatch(/^preset-\d+-\d+$/);
    expect(loadPresets().map((p) => p.name)).toEqual(['New theme']);
  });

  it('imports records that reuse saved ids under new ids and leaves the draft alone', async () => {
    savePreset(mine);
    const { result } = open();
    const before = result.current.draft;
    const json = JSON.stringify({ kind: 'veltrane-theme-presets', version: 1, presets: [{ ...mine, name: 'Theirs' }] });
    // jsdom's File has no text(); browsers do.
    const file = Object.assign(new File([json], 't.json'), { text: async () => json });
    await act(() => result.current.importFile(file));
    expect(loadPresets().map((p) => [p.id.startsWith('preset-import-') ? 'import' : p.id, p.name])).toEqual([
      ['preset-mine', 'Mine'],
      ['import', 'Theirs'],
    ]);
    expect(result.current.presets).toHaveLength(2);
    expect(result.current.draft).toBe(before);
  });

  it('refuses edits to a built-in theme and saving it makes an editable copy', async () => {
    const { result } = open();
    const builtin = { id: 'builtin-large', name: 'Large Type', builtin: true };
    act(() => result.current.loadPreset(builtin));
    act(() => result.current.update({ background: '#fff' }));
    expect(result.current.addShape({ kind: 'rect', x: 1, y: 1, width: 1, height: 1, fill: '#fff' })).toBe('');
    expect(result.current.draft).toBe(builtin);
    await act(() => result.current.save());
    expect(result.current.draft).toMatchObject({ name: 'Large Type copy', builtin: false });
    expect(result.current.readonly).toBe(false);
  });
});
