import { useCallback, useEffect, useState } from 'react';
import { INSPECTOR_BOUNDS, LEFT_BOUNDS, PANEL_KEYS, readStored, readWidth, resizeOutcome, writeStored } from './panelLayout';

/** The designer's side panels: widths, collapsed and open flags, remembered in browser storage. */
export function usePanelLayout() {
  const [leftWidth, setLeftWidth] = useState(() => readWidth(PANEL_KEYS.leftWidth, LEFT_BOUNDS));
  const [leftCollapsed, setLeftCollapsed] = useState(() => readStored(PANEL_KEYS.leftCollapsed) === '1');
  const [inspectorWidth, setInspectorWidth] = useState(() => readWidth(PANEL_KEYS.inspectorWidth, INSPECTOR_BOUNDS));
  const [inspectorCollapsed, setInspectorCollapsed] = useState(() => readStored(PANEL_KEYS.inspectorCollapsed) === '1');
  const [libraryOpen, setLibraryOpen] = useState(() => readStored(PANEL_KEYS.libraryOpen) !== '0');
  const [layersOpen, setLayersOpen] = useState(() => readStored(PANEL_KEYS.layersOpen) !== '0');

  useEffect(() => writeStored(PANEL_KEYS.leftWidth, String(leftWidth)), [leftWidth]);
  useEffect(() => writeStored(PANEL_KEYS.leftCollapsed, leftCollapsed ? '1' : '0'), [leftCollapsed]);
  useEffect(() => writeStored(PANEL_KEYS.inspectorWidth, String(inspectorWidth)), [inspectorWidth]);
  useEffect(() => writeStored(PANEL_KEYS.inspectorCollapsed, inspectorCollapsed ? '1' : '0'), [inspectorCollapsed]);

  const toggleLibrary = useCallback(() => {
    setLibraryOpen((o) => {
      writeStored(PANEL_KEYS.libraryOpen, o ? '0' : '1');
      return !o;
    });
  }, []);
  const toggleLayers = useCallback(() => {
    setLayersOpen((o) => {
      writeStored(PANEL_KEYS.layersOpen, o ? '0' : '1');
      return !o;
    });
  }, []);

  /** Applies a separator drag measure; true when it collapsed the panel (the drag then ends). */
  const resize = useCallback((side: 'left' | 'inspector', measure: number): boolean => {
    const outcome = resizeOutcome(measure, side === 'left' ? LEFT_BOUNDS : INSPECTOR_BOUNDS);
    const setCollapsed = side === 'left' ? setLeftCollapsed : setInspectorCollapsed;
    if (outcome.collapsed) {
      setCollapsed(true);
      return true;
    }
    setCollapsed(false);
    (side === 'left' ? setLeftWidth : setInspectorWidth)(outcome.width);
    return false;
  }, []);

  const resetWidth = useCallback((side: 'left' | 'inspector') => {
    if (side === 'left') setLeftWidth(LEFT_BOUNDS.def);
    else setInspectorWidth(INSPECTOR_BOUNDS.def);
  }, []);

  return {
    leftWidth,
    leftCollapsed,
    setLeftCollapsed,
    inspectorWidth,
    inspectorCollapsed,
    setInspectorCollapsed,
    libraryOpen,
    toggleLibrary,
    layersOpen,
    toggleLayers,
    resize,
    resetWidth,
  };
}
