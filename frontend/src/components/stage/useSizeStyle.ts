import { useResizeRef } from './useResizeRef';

/**
 * A callback ref that writes style properties computed from the element's client size (custom
 * properties, say) onto the element itself, at once and on every resize.
 *
 * It keeps no React state: a component that scales with its box is not rendered again when
 * measured. A state set while a page mounts would render it a second time before the page's first
 * paint, and make React run every effect of the page before that paint as well.
 */
export function useSizeStyle<T extends HTMLElement = HTMLDivElement>(
  compute: (width: number, height: number) => Record<string, string>,
) {
  return useResizeRef<T>((el) => {
    for (const [name, value] of Object.entries(compute(el.clientWidth, el.clientHeight)))
      if (el.style.getPropertyValue(name) !== value) el.style.setProperty(name, value);
  });
}
