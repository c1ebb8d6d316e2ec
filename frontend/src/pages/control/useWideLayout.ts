import { useRef, useState } from 'react';
import { useResizeRef } from '@/components/stage/useResizeRef';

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
  const width = useRef({ page: 0, probe: 0 });
  const measure = (part: 'page' | 'probe', el: HTMLElement) => {
    width.current[part] = el.clientWidth;
    const { page, probe } = width.current;
    setWide(page === 0 || probe === 0 || page >= probe);
  };
  const pageRef = useResizeRef((el) => measure('page', el));
  const probeRef = useResizeRef((el) => measure('probe', el));
  return { pageRef, probeRef, wide };
}
