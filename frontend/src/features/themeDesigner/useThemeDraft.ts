import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { toast } from 'sonner';
import { revertChannelsFromTheme } from '@/lib/api';
import {
  DEFAULT_PRESET,
  deletePreset,
  downloadThemeExport,
  getActivePreset,
  getActiveThemeId,
  isBuiltinPreset,
  loadPresets,
  parseThemeImport,
  publishTheme,
  registerCustomFont,
  replacePresets,
  savePreset,
  setActivePreset,
  subscribeToActivePreset,
  type ThemeElementKey,
  type ThemeElementStyle,
  type ThemePreset,
  type ThemeShape,
} from '@/lib/theme';
import {
  historyReducer,
  initialHistory,
  mergeElement,
  mergeImported,
  mergeShape,
  mergeTheme,
  moveShapeIn,
  newId,
  plural,
  removeShapeFrom,
} from './draftHistory';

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

  const save = useCallback(async () => {
    const current = draftRef.current;
    if (isBuiltinPreset(current)) {
      toast.info('Built-in theme — duplicating to edit');
      duplicate(current);
      return;
    }
    savePreset(current);
    setPresets(loadPresets());
    setBaseline(current);
    const { updatedOutputs: n } = await publishTheme(sessionRef.current, current);
    toast.success(
      n > 0 ? `"${current.name}" saved — updated ${plural(n, 'output')}` : `Theme "${current.name}" saved`,
    );
  }, [duplicate]);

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
  };
}
