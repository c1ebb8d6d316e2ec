// The canvas's size and zoom: the stage fitted to the canvas area, zoomed by the buttons or
// Ctrl/Cmd + wheel, with the point under the pointer (or the area's centre) kept in place.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useElementSize } from '@/components/stage/useElementSize';
import { STAGE_W } from '@/lib/theme/constants';
import { clampZoom, fittedSize } from './geometry';

interface ZoomAnchor {
  /** The stage point, as fractions of its displayed size. */
  fx: number;
  fy: number;
  /** Where it was in the scroll area. */
  ox: number;
  oy: number;
}

export function useCanvasZoom() {
  const [zoom, setZoom] = useState(1);
  const anchor = useRef<ZoomAnchor | null>(null);
  const area = useRef<HTMLDivElement | null>(null);
  const stage = useRef<HTMLDivElement | null>(null);
  const { ref: sizeRef, width: areaW, height: areaH } = useElementSize<HTMLDivElement>();
  const areaRef = useCallback(
    (el: HTMLDivElement | null) => {
      area.current = el;
      sizeRef(el);
    },
    [sizeRef],
  );

  const fitted = fittedSize(areaW, areaH);
  /** Display scale of the 1920-pixel stage: fitted width / 1920 × zoom. */
  const scale = fitted.width > 0 ? (fitted.width / STAGE_W) * zoom : 0;

  // After the new size is laid out and before it is painted, scroll so the anchored point stays put.
  useLayoutEffect(() => {
    const a = anchor.current;
    if (!a || !area.current || !stage.current) return;
    anchor.current = null;
    const ar = area.current.getBoundingClientRect();
    const sr = stage.current.getBoundingClientRect();
    area.current.scrollLeft += sr.left - ar.left + a.fx * sr.width - a.ox;
    area.current.scrollTop += sr.top - ar.top + a.fy * sr.height - a.oy;
  }, [zoom]);

  const zoomBy = useCallback((factor: number, at?: { x: number; y: number }) => {
    if (area.current && stage.current) {
      const ar = area.current.getBoundingClientRect();
      const sr = stage.current.getBoundingClientRect();
      const px = at?.x ?? ar.left + ar.width / 2;
      const py = at?.y ?? ar.top + ar.height / 2;
      if (sr.width > 0 && sr.height > 0) {
        anchor.current = { fx: (px - sr.left) / sr.width, fy: (py - sr.top) / sr.height, ox: px - ar.left, oy: py - ar.top };
      }
    }
    setZoom((z) => clampZoom(z * factor));
  }, []);

  useEffect(() => {
    const el = area.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (!e.ctrlKey && !e.metaKey) return;
      e.preventDefault();
      zoomBy(Math.exp(-0.004 * e.deltaY), { x: e.clientX, y: e.clientY });
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [zoomBy]);

  return {
    areaRef,
    stageRef: stage,
    fitted,
    display: { width: fitted.width * zoom, height: fitted.height * zoom },
    scale,
    zoomBy,
    resetZoom: () => setZoom(1),
  };
}
