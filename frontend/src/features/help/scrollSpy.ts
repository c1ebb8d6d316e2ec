// Which guide section the reader is in, from the headings' positions in the scrolling content.

export const SPY_LINE_PX = 96;
export const SPY_HOLD_MS = 700;

export interface HeadingPosition {
  section: string;
  /** The heading's top, relative to the top of the content area. */
  top: number;
}

/** The section of the last heading at most SPY_LINE_PX below the content's top; null when none is. */
export function activeSectionAt(headings: readonly HeadingPosition[]): string | null {
  let active: string | null = null;
  for (const h of headings) {
    if (h.top > SPY_LINE_PX) break;
    active = h.section;
  }
  return active;
}

/**
 * The scroll position that puts a heading at the top of its scroller, from on-screen measures taken
 * while the dialog may still be scaled by its entrance animation (drawn height over layout height).
 */
export function headingScrollTop(headingTop: number, scrollerTop: number, drawnHeight: number, layoutHeight: number, scrollTop: number): number {
  const scale = layoutHeight > 0 && drawnHeight > 0 ? drawnHeight / layoutHeight : 1;
  return Math.round((headingTop - scrollerTop) / scale + scrollTop);
}
