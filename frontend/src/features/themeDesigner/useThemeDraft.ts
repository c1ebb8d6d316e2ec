import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { toast } from '@/lib/toast';
import { revertChannelsFromTheme } from '@/lib/api';
import { useOutputs } from '@/lib/outputs';
import {
  adoptDefaultReferences,
  DEFAULT_PRESET,
  deletePreset,
  downloadThemeExport,
  getActivePreset,
  getActiveThemeId,
  isBuiltinPreset,
  loadPresets,
  mergeImported,
  moveSessionDefaultChannels,
  parseThemeImport,
  publishTheme,
  registerCustomFont,
  replacePresets,
  savePreset,
  setActivePreset,
  subscribeToActivePreset,
  uploadAsset,
  type ThemeElementKey,
  type ThemeElementStyle,
  type ThemePreset,
  type ThemeShape,
} from '@/lib/theme';
import {
  historyReducer,
  initialHistory,
  fontFamilyFromFileName,
  mergeElement,
  mergeShape,
  mergeTheme,
  moveShapeIn,
  newId,
  plural,
  removeShapeFrom,
} from './draftHistory';
import type { UploadKind } from './inspectorTypes';

export type ThemeDraftStore = ReturnType<typeof useThemeDraft>;

function startingTheme(): ThemePreset {
  return getActivePreset() ?? { ...DEFAULT_PRESET };
}

/** The designer's draft of one theme, its undo history, and the saved theme library. */
export function useThemeDraft(sessionId: string | null) {
  const [history, dispatch] = useReducer(historyReducer, undefined, () => initialHistory(startingTheme()));
  const [baseline, setBaseline] = useState<ThemePreset>(history.present);
  const [presets, setPresets] = useState<ThemePreset[]>(() => loadPresets());
  const [activeId, setActiveId] = useState<string | null>(() => getActiveThemeId());
  const [uploading, setUploading] = useState<UploadKind | null>(null);
  const { refresh: refreshOutputs } = useOutputs();
  const refreshRef = useRef(refreshOutputs);
  refreshRef.current = refreshOutputs;
  /** Counts the themes loaded into the draft, so work that outlives a switch can tell. */
  const loads = useRef(0);

  const draft = history.present;
  const draftRef = useRef(draft);
  draftRef.current = draft;
  const sessionRef = useRef(sessionId);
  sessionRef.current = sessionId;

  useEffect(() => subscribeToActivePreset((p) => setActiveId(p ? p.id : null)), []);

  const isDirty = useMemo(() => JSON.stringify(draft) !== JSON.stringify(baseline), [draft, baseline]);
  const readonly = isBuiltinPreset(draft);

  const set = useCallback((edit: (d: ThemePreset) => ThemePreset) => {
    dispatch({ type: 'set', edit, now: Date.now() });
  }, []);

  const update = useCallback((patch: Partial<ThemePreset>) => set((d) => mergeTheme(d, patch)), [set]);
  const updateElement = useCallback(
    (key: ThemeElementKey, patch: Partial<ThemeElementStyle>) => set((d) => mergeElement(d, key, patch)),
    [set],
  );
  const addShape = useCallback(
    (shape: Omit<ThemeShape, 'id'>): string => {
      if (isBuiltinPreset(draftRef.current)) return '';
      const id = newId('shape');
      set((d) => ({ ...d, shapes: [...(d.shapes ?? []), { ...shape, id } as ThemeShape] }));
      return id;
    },
    [set],
  );
  const updateShape = useCallback((id: string, patch: Partial<ThemeShape>) => set((d) => mergeShape(d, id, patch)), [set]);
  const removeShape = useCallback((id: string) => set((d) => removeShapeFrom(d, id)), [set]);
  const moveShape = useCallback((id: string, step: 1 | -1) => set((d) => moveShapeIn(d, id, step)), [set]);
  const rename = useCallback((name: string) => set((d) => (d.name === name ? d : { ...d, name })), [set]);
  const commitGesture = useCallback(() => dispatch({ type: 'commit' }), []);
  const undo = useCallback(() => dispatch({ type: 'undo' }), []);
  const redo = useCallback(() => dispatch({ type: 'redo' }), []);

  const loadPreset = useCallback((preset: ThemePreset) => {
    loads.current += 1;
    registerCustomFont(preset.custom_font ?? null);
    setBaseline(preset);
    dispatch({ type: 'reset', preset });
  }, []);

  const createFrom = useCallback(
    (source: ThemePreset, name: string): ThemePreset => {
      const record: ThemePreset = { ...source, id: newId('preset'), name, builtin: false };
      savePreset(record);
      setPresets(loadPresets());
      loadPreset(record);
      return record;
    },
    [loadPreset],
  );

  const newTheme = useCallback(
    (source?: ThemePreset | null) =>
      createFrom(source ?? DEFAULT_PRESET, source ? `${source.name} copy` : 'New theme'),
    [createFrom],
  );

  const duplicate = useCallback(
    (source?: ThemePreset | null) => {
      const from = source ?? draftRef.current;
      const copy = createFrom(from, `${from.name} copy`);
      toast.success(`Duplicated to "${copy.name}"`);
      return copy;
    },
    [createFrom],
  );

  /** Tells the outputs about a stored theme; runs on in the background with its own toast. */
  const publish = useCallback(async (record: ThemePreset, movedFromDefault: boolean) => {
    const session = sessionRef.current;
    // Channels that named the plain default follow its edit first, so the update below reaches them.
    if (movedFromDefault) await moveSessionDefaultChannels(session, () => refreshRef.current());
    const { updatedOutputs: n } = await publishTheme(session, record);
    toast.success(n > 0 ? `"${record.name}" saved — updated ${plural(n, 'output')}` : `Theme "${record.name}" saved`);
  }, []);

  /**
   * Stores the draft and gives back the stored record at once; publishing goes on in the
   * background. The first-run copy of the default is stored under an id of its own, since the
   * plain default's id always means the unedited default.
   */
  const save = useCallback((): ThemePreset => {
    const current = draftRef.current;
    if (isBuiltinPreset(current)) {
      toast.info('Built-in theme — duplicating to edit');
      return duplicate(current);
    }
    const fromDefault = current.id === DEFAULT_PRESET.id;
    const record: ThemePreset = fromDefault ? { ...current, id: newId('preset') } : current;
    if (fromDefault) {
      dispatch({ type: 'rekey', from: current.id, to: record.id });
      draftRef.current = record;
    }
    savePreset(record);
    if (fromDefault) {
      adoptDefaultReferences(record.id);
      setActiveId(getActiveThemeId());
    }
    setPresets(loadPresets());
    setBaseline(record);
    void publish(record, fromDefault);
    return record;
  }, [duplicate, publish]);

  /** Puts an uploaded image or font into the draft, unless another theme was opened meanwhile. */
  const upload = useCallback(async (kind: UploadKind, file: File) => {
    const loaded = loads.current;
    setUploading(kind);
    try {
      const { url } = await uploadAsset(file);
      const what = kind === 'image' ? 'Background image' : 'Font';
      if (loads.current !== loaded) {
        toast.warning(`${what} not applied — another theme was opened while it uploaded`);
        return;
      }
      if (isBuiltinPreset(draftRef.current)) {
        toast.warning(`${what} not applied — built-in themes are read-only`);
        return;
      }
      if (kind === 'image') {
        update({ background_image: url });
        toast.success('Background image uploaded');
      } else {
        const font = { family: fontFamilyFromFileName(file.name), url };
        registerCustomFont(font);
        update({ custom_font: font, font_family: font.family });
        toast.success(`Font "${font.family}" uploaded`);
      }
    } catch (err) {
      toast.error(err instanceof Error && err.message ? err.message : 'Upload failed');
    } finally {
      setUploading(null);
    }
  }, [update]);

  const remove = useCallback(
    async (id: string) => {
      deletePreset(id);
      setPresets(loadPresets());
      if (getActiveThemeId() === id) {
        setActivePreset(null);
        setActiveId(null);
      }
      if (draftRef.current.id === id) newTheme(null);
      const session = sessionRef.current;
      const n = session ? await revertChannelsFromTheme(session, id) : 0;
      if (n > 0) toast.info(`${plural(n, 'output')} using it now follow the Program theme`);
    },
    [newTheme],
  );

  const exportOne = useCallback((preset: ThemePreset) => {
    void downloadThemeExport([preset], `veltrane-theme-${preset.name || 'preset'}.json`);
  }, []);

  const exportAll = useCallback(() => {
    const saved = loadPresets();
    if (saved.length === 0) {
      toast.error('No custom presets to export');
      return;
    }
    void downloadThemeExport(saved, undefined, `Exported ${saved.length} preset(s)`);
  }, []);

  const importFile = useCallback(async (file: File | null | undefined) => {
    if (!file) return;
    try {
      const imported = parseThemeImport(await file.text());
      replacePresets(mergeImported(loadPresets(), imported));
      setPresets(loadPresets());
      toast.success(`Imported ${imported.length} preset(s)`);
    } catch (err) {
      toast.error(err instanceof Error && err.message ? err.message : 'Import failed');
    }
  }, []);

  return {
    draft,
    presets,
    activeId,
    isDirty,
    readonly,
    canUndo: history.past.length > 0,
    canRedo: history.future.length > 0,
    uploading,
    update,
    updateElement,
    addShape,
    updateShape,
    removeShape,
    moveShape,
    commitGesture,
    rename,
    undo,
    redo,
    loadPreset,
    newTheme,
    save,
    duplicate,
    remove,
    exportOne,
    exportAll,
    importFile,
    upload,
  };
}
