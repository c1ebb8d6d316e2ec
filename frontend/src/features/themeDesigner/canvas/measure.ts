// The drawn stage measured back into stage pixels: each element's box and the text block's, for
// the selection frame, snapping, nudging and the hit areas over them.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { ELEMENT_KEYS } from '@/lib/theme/constants';
import { elementLayout } from '@/lib/theme/geometry';
import type { ThemeElementKey, ThemePreset } from '@/lib/theme/types';
import type { MeasuredBox } from './gestures';

export interface MeasuredStage {
  boxes: Partial<Record<ThemeElementKey, MeasuredBox>>;
  block: MeasuredBox | null;
}

/** Measures the drawn elements and the text block of a verse stage shown at `scale`. */
export function measureStage(root: HTMLElement, scale: number, draft: ThemePreset): MeasuredStage {
  const origin = root.getBoundingClientRect();
  const centre = (el: Element) => {
    const r = el.getBoundingClientRect();
    return { cx: (r.left + r.width / 2 - origin.left) / scale, cy: (r.top + r.height / 2 - origin.top) / scale };
  };
  const boxes: Partial<Record<ThemeElementKey, MeasuredBox>> = {};
  for (const key of ELEMENT_KEYS) {
    const layout = elementLayout(draft, key);
    const wrapper = root.querySelector<HTMLElement>(`[data-detached="${key}"]`);
    const node = wrapper ?? root.querySelector<HTMLElement>(`[data-element="${key}"]`);
    if (!node) continue;
    const c = centre(node);
    let w = node.offsetWidth;
    let h = node.offsetHeight;
    if (key === 'verse') {
      const verse = root.querySelector<HTMLElement>('[data-element="verse"]');
      if (verse) {
        w = verse.offsetWidth;
        h = verse.offsetHeight;
      }
    }
    if (layout.widthPx !== null) w = layout.widthPx;
    if (layout.heightPx !== null) h = layout.heightPx;
    boxes[key] = { ...c, w, h, rotation: wrapper ? layout.rotation : 0 };
  }
  const blockEl = root.querySelector<HTMLElement>('[data-text-block]');
  const block = blockEl ? { ...centre(blockEl), w: blockEl.offsetWidth, h: blockEl.offsetHeight, rotation: 0 } : null;
  return { boxes, block };
}

/** The stage measured after every layout, again on the next frame and once the entrance and fonts have settled. */
export function useMeasuredStage(inner: RefObject<HTMLElement | null>, scale: number, draft: ThemePreset) {
  const [measured, setMeasured] = useState<MeasuredStage>({ boxes: {}, block: null });
  const latest = useRef({ draft, measured });
  latest.current = { draft, measured };
  const remeasure = () => {
    const root = inner.current;
    if (!root || scale <= 0) return;
    const next = measureStage(root, scale, latest.current.draft);
    setMeasured((prev) => (JSON.stringify(prev) === JSON.stringify(next) ? prev : next));
  };
  useLayoutEffect(remeasure);
  useEffect(() => {
    const id = requestAnimationFrame(remeasure);
    const timer = setTimeout(remeasure, 700); // after the entrance animation and font loading
    return () => {
      cancelAnimationFrame(id);
      clearTimeout(timer);
    };
  });
  return { measured, current: () => latest.current.measured };
}
