import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import { SETTINGS_KEYS, getSetting, setSetting } from '../lib/config';
import {
  ZOOM_DEFAULT,
  ZOOM_STEP,
  isDisplayPath,
  normalizeZoom,
  rootFontSize,
  zoomFromStored,
} from './zoom';

interface ZoomContextValue {
  zoom: number;
  setZoom: (zoom: number) => void;
  zoomIn: () => void;
  zoomOut: () => void;
  resetZoom: () => void;
  canZoomIn: boolean;
  canZoomOut: boolean;
}

const noop = () => {};

const ZoomContext = createContext<ZoomContextValue>({
  zoom: ZOOM_DEFAULT,
  setZoom: noop,
  zoomIn: noop,
  zoomOut: noop,
  resetZoom: noop,
  canZoomIn: false,
  canZoomOut: false,
});

// Writing the root's inline style restyles the whole page, even with the same value: only a change
// is written. The style reads a size back in its short form ("19.200px" as "19.2px").
function applyRootFontSize(size: string): void {
  const root = document.documentElement;
  const now = root.style.fontSize;
  if (now === size || (now !== '' && size !== '' && parseFloat(now) === parseFloat(size))) return;
  root.style.fontSize = size;
}

export function ZoomProvider({ children }: { children?: ReactNode }) {
  const onDisplay = isDisplayPath(window.location.pathname);
  const [zoom, setZoomState] = useState<number>(() => {
    const stored = zoomFromStored(getSetting(SETTINGS_KEYS.uiZoom));
    // On the root before the first commit: children measuring themselves while mounting see the
    // page at its zoom, and the page is not styled again after that first layout.
    applyRootFontSize(onDisplay ? '' : rootFontSize(stored));
    return stored;
  });
  const zoomRef = useRef(zoom);
  zoomRef.current = zoom;

  useLayoutEffect(() => {
    applyRootFontSize(onDisplay ? '' : rootFontSize(zoom));
  }, [zoom, onDisplay]);

  const setZoom = useCallback((value: number) => {
    const next = normalizeZoom(value);
    setSetting(SETTINGS_KEYS.uiZoom, next);
    setZoomState(next);
  }, []);
  const zoomIn = useCallback(() => setZoom(zoomRef.current + ZOOM_STEP), [setZoom]);
  const zoomOut = useCallback(() => setZoom(zoomRef.current - ZOOM_STEP), [setZoom]);
  const resetZoom = useCallback(() => setZoom(ZOOM_DEFAULT), [setZoom]);

  useEffect(() => {
    if (onDisplay) return;
    const onKeyDown = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
      let action: (() => void) | null = null;
      if (e.key === '=' || e.key === '+') action = zoomIn;
      else if (e.key === '-' || e.key === '_') action = zoomOut;
      else if (e.key === '0') action = resetZoom;
      if (!action) return;
      e.preventDefault();
      action();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [onDisplay, zoomIn, zoomOut, resetZoom]);

  const value = useMemo<ZoomContextValue>(
    () => ({
      zoom,
      setZoom: onDisplay ? noop : setZoom,
      zoomIn: onDisplay ? noop : zoomIn,
      zoomOut: onDisplay ? noop : zoomOut,
      resetZoom: onDisplay ? noop : resetZoom,
      canZoomIn: zoom < 1.399999,
      canZoomOut: zoom > 0.800001,
    }),
    [zoom, onDisplay, setZoom, zoomIn, zoomOut, resetZoom],
  );
  return <ZoomContext.Provider value={value}>{children}</ZoomContext.Provider>;
}

/** The interface zoom; outside a ZoomProvider the zoom is 1 and the actions do nothing. */
export function useZoom(): ZoomContextValue {
  return useContext(ZoomContext);
}
