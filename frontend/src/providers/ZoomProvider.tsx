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

export function ZoomProvider({ children }: { children?: ReactNode }) {
  const onDisplay = isDisplayPath(window.location.pathname);
  const [zoom, setZoomState] = useState<number>(() =>
    zoomFromStored(getSetting(SETTINGS_KEYS.uiZoom)),
  );
  const zoomRef = useRef(zoom);
  zoomRef.current = zoom;

  useLayoutEffect(() => {
    const root = document.documentElement;
    if (onDisplay) root.style.fontSize = '';
    else root.style.fontSize = rootFontSize(zoom);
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
