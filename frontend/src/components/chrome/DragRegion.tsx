import type { ComponentProps } from 'react';
import { handleWindowDragMouseDown } from './windowDrag';

/** A header area that moves the frameless window when pressed anywhere but on its controls. */
export function DragRegion({ onMouseDown, ...props }: ComponentProps<'div'>) {
  return (
    <div
      {...props}
      onMouseDown={(e) => {
        onMouseDown?.(e);
        if (!e.defaultPrevented) handleWindowDragMouseDown(e);
      }}
    />
  );
}
