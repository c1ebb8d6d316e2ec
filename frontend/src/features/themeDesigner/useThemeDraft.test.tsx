import { act, renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from '@/lib/toast';
import * as assets from '@/lib/theme/assets';
import * as program from '@/lib/theme/program';
import { getActivePreset, getActiveThemeId, getPresetById, loadPresets, savePreset, setActivePreset } from '@/lib/theme/store';
import type { ThemePreset } from '@/lib/theme/types';
import { useThemeDraft } from './useThemeDraft';

vi.mock('@/lib/toast', () => ({ toast: Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }) }));

const mine: ThemePreset = { id: 'preset-mine', name: 'Mine', background: '#111111' };

beforeEach(() => {
  localStorage.clear();
  vi.clearAllMocks();
  vi.restoreAllMocks();
});

function open() {
  return renderHook(() => useThemeDraft(null));
}

describe('useThemeDraft', () => {
  it('without a Program theme edits a copy of the default; saving stores it under an id of its own', () => {
    const { result } = open();
    expect(result.current.draft.id).toBe('default');
    expect(result.current.readonly).toBe(false);
    act(() => result.current.rename('Sunday'));
    expect(result.current.isDirty).toBe(true);
    act(() => void result.current.save());
    const [saved] = loadPresets();
    expect(saved).toMatchObject({ id: expect.stringMatching(/^preset-\d+-\d+$/), name: 'Sunday' });
    expect(result.current.draft.id).toBe(saved.id);
    expect(result.current.isDirty).toBe(false);
    expect(getPresetById('default')?.name).toBe('Default');
    // Its history belongs to the new id too: undo, redo and save again keep one record.
    act(() => result.current.undo());
    act(() => result.current.redo());
    act(() => result.current.rename('Sunday 2'));
    act(() => void result.current.save());
    expect(loadPresets().map((p) => [p.id, p.name])).toEqual([[saved.id, 'Sunday 2']]);
  });

  it('a Program theme kept under "default" follows its saved edit', async () => {
    setActivePreset({ id: 'default', name: 'Default' });
    const { result } = open();
    expect(result.current.draft.id).toBe('default');
    act(() => result.current.update({ background: '#224466' }));
    act(() => void result.current.save());
    const id = result.current.draft.id;
    expect(getActiveThemeId()).toBe(id);
    expect(result.current.activeId).toBe(id);
    await vi.waitFor(() => expect(getActivePreset()).toMatchObject({ id, background: '#224466' }));
  });

  it('stores at once and leaves publishing to the outputs running in the background', async () => {
    savePreset(mine);
    setActivePreset(mine);
    let finish!: () => void;
    vi.spyOn(program, 'publishTheme').mockReturnValueOnce(
      new Promise((ok) => (finish = () => ok({ isProgram: true, updatedOutputs: 2 }))),
    );
    const { result } = open();
    act(() => result.current.update({ background: '#abcdef' }));
    let stored: unknown;
    act(() => {
      stored = result.current.save();
    });
    expect(stored).toMatchObject({ id: 'preset-mine', background: '#abcdef' });
    expect(loadPresets()[0].background).toBe('#abcdef');
    expect(result.current.isDirty).toBe(false);
    expect(toast.success).not.toHaveBeenCalled();
    finish();
    await vi.waitFor(() => expect(toast.success).toHaveBeenCalledWith('"Mine" saved — updated 2 outputs'));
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
    act(() => void result.current.save());
    expect(result.current.draft).toMatchObject({ name: 'Large Type copy', builtin: false });
    expect(result.current.readonly).toBe(false);
  });

  describe('an upload', () => {
    const file = new File(['x'], 'My Font.woff2');
    type Draft = ReturnType<typeof open>['result'];
    /** Uploads while `meanwhile` runs, then lets the service answer. */
    async function upload(result: Draft, kind: 'image' | 'font', meanwhile: () => void = () => {}) {
      let answer!: () => void;
      vi.spyOn(assets, 'uploadAsset').mockReturnValueOnce(
        new Promise((ok) => (answer = () => ok({ url: 'http://svc/a/font.woff2', kind }))),
      );
      let done!: Promise<void>;
      act(() => {
        done = result.current.upload(kind, file);
      });
      expect(result.current.uploading).toBe(kind);
      meanwhile();
      answer();
      await act(() => done);
      expect(result.current.uploading).toBeNull();
    }

    it('that ends after another theme was opened is dropped with a notice', async () => {
      savePreset(mine);
      const other = { id: 'preset-other', name: 'Other' };
      const { result } = open();
      act(() => result.current.loadPreset(mine));
      await upload(result, 'font', () => act(() => result.current.loadPreset(other)));
      expect(result.current.draft).toBe(other);
      expect(toast.success).not.toHaveBeenCalled();
      expect(toast.warning).toHaveBeenCalledWith('Font not applied — another theme was opened while it uploaded');
    });

    it('lands in the draft it was made for, with no success toast for a built-in', async () => {
      savePreset(mine);
      const { result } = open();
      act(() => result.current.loadPreset(mine));
      await upload(result, 'font');
      expect(result.current.draft).toMatchObject({ font_family: 'My Font', custom_font: { family: 'My Font', url: 'http://svc/a/font.woff2' } });
      expect(toast.success).toHaveBeenCalledWith('Font "My Font" uploaded');

      vi.mocked(toast.success).mockClear();
      const builtin = { id: 'builtin-large', name: 'Large Type', builtin: true };
      act(() => result.current.loadPreset(builtin));
      await upload(result, 'image');
      expect(result.current.draft).toBe(builtin);
      expect(toast.success).not.toHaveBeenCalled();
    });
  });
});
