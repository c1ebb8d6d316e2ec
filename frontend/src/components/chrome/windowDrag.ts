import type { MouseEvent as ReactMouseEvent } from 'react';
import { startWindowDrag } from '../../lib/shell';

/** Elements inside a header that keep their own pointer behaviour instead of moving the window. */
export const NO_DRAG_SELECTOR =
  'button, a, input, select, [role="button"], [role="menuitem"], [data-no-drag]';

/** Whether a press on `target` with `button` should start moving the frameless window. */
export function shouldStartWindowDrag(button: number, target: EventTarget | null): boolean {
  if (button !== 0) return false;
  if (!(target instanceof Element)) return true;
  return target.closest(NO_DRAG_SELECTOR) === null;
}

/** The mouse-down handler page headers use as their drag region. */
export function handleWindowDragMouseDown(e: ReactMouseEvent<HTMLElement>): void {
  if (shouldStartWindowDrag(e.button, e.target)) void startWindowDrag();
}
