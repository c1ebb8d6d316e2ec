import { useCallback, useRef, useState } from 'react';

type Part = 'page' | 'probe';

/**
 * Whether the console lays out in columns: the page is at least as wide as a probe element 42rem
 * wide placed in it. The rem is measured on the page, so the zoom, which sets it, moves the
 * breakpoint. Until both are measured the page counts as wide.
 *
 * Only a change of the answer renders again: the whole console hangs below the page, and the
 * widths themselves change on every resize (and once while mounting, which would otherwise render
 * the whole console a second time before its first paint).
 */
export function useWideLayout() {
  const [wide, setWide] = useState(true);
  const parts = useRef<Record<Part, HTMLElement | null>>({ page: null, probe: null });
  const observer = useRef<ResizeObserver | null>(null);

  const measure = useCallback(() => {
    const width = parts.current.page?.clientWidth ?? 0;
    const min = parts.current.probe?.clientWidth ?? 0;
    setWide(width === 0 || min === 0 || width >= min);
  }, []);

  const attach = useCallback(
    (part: Part, el: HTMLElement | null) => {
      const before = parts.current[part];
      if (before && observer.current) observer.current.unobserve(before);
      parts.current[part] = el;
      if (el) {
        if (!observer.current && typeof ResizeObserver === 'function') observer.current = new ResizeObserver(measure);
        observer.current?.observe(el);
      }
      measure();
    },
    [measure],
  );
  const pageRef = useCallback((el: HTMLElement | null) => attach('page', el), [attach]);
  const probeRef = useCallback((el: HTMLElement | null) => attach('probe', el), [attach]);

  return { pageRef, probeRef, wide };
}
