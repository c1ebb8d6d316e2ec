export const ZOOM_DEFAULT = 1;
export const ZOOM_MIN = 0.8;
export const ZOOM_MAX = 1.4;
export const ZOOM_STEP = 0.1;

/** Clamps a zoom factor to the allowed range and snaps it to the 0.1 grid. */
export function normalizeZoom(value: number): number {
  const clamped = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, value));
  return Math.round(clamped / ZOOM_STEP) * ZOOM_STEP;
}

/** The stored zoom when it is a finite number, normalised; else the default. */
export function zoomFromStored(stored: unknown): number {
  return typeof stored === 'number' && Number.isFinite(stored)
    ? normalizeZoom(stored)
    : ZOOM_DEFAULT;
}

/** The root font size for a zoom factor, e.g. "17.600px" for 1.1. */
export function rootFontSize(zoom: number): string {
  return `${(16 * zoom).toFixed(3)}px`;
}

/** Display pages render at their own fixed scale and ignore the interface zoom. */
export function isDisplayPath(pathname: string): boolean {
  return pathname.startsWith('/display');
}
