import { useCallback, useRef } from 'react';

/** A callback ref that calls `onResize` with its element when it attaches and whenever its size changes. */
export function useResizeRef<T extends HTMLElement = HTMLDivElement>(onResize: (el: T) => void) {
  const latest = useRef(onResize);
  latest.current = onResize;
  const observer = useRef<ResizeObserver | null>(null);

  return useCallback((el: T | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!el) return;
    const measure = () => latest.current(el);
    measure();
    if (typeof ResizeObserver === 'function') {
      observer.current = new ResizeObserver(measure);
      observer.current.observe(el);
    }
  }, []);
}
