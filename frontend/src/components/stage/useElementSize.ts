import { useState } from 'react';
import { useResizeRef } from './useResizeRef';

export interface ElementSize {
  width: number;
  height: number;
}

/** A callback ref and the element's client size (0 by 0 until first measured). */
export function useElementSize<T extends HTMLElement = HTMLDivElement>() {
  const [size, setSize] = useState<ElementSize>({ width: 0, height: 0 });
  const ref = useResizeRef<T>((el) =>
    setSize((prev) =>
      prev.width === el.clientWidth && prev.height === el.clientHeight
        ? prev
        : { width: el.clientWidth, height: el.clientHeight },
    ),
  );
  return { ref, ...size };
}
