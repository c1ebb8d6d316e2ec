/** Sizes and open states of the designer's side panels, kept in browser storage. */

export const PANEL_KEYS = {
  inspectorWidth: 'veltrane-theme-inspector-width',
  inspectorCollapsed: 'veltrane-theme-inspector-collapsed',
  leftWidth: 'veltrane-theme-leftbar-width',
  leftCollapsed: 'veltrane-theme-leftbar-collapsed',
  libraryOpen: 'veltrane-theme-library-open',
  layersOpen: 'veltrane-theme-layers-open',
} as const;

export interface PanelBounds {
  min: number;
  max: number;
  def: number;
}

export const LEFT_BOUNDS: PanelBounds = { min: 200, max: 360, def: 240 };
export const INSPECTOR_BOUNDS: PanelBounds = { min: 320, max: 560, def: 360 };

/** Below the minimum by more than this, a separator drag collapses the panel. */
export const COLLAPSE_SLACK = 48;

export function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    /* storage full or blocked: the layout just isn't remembered */
  }
}

export function clampWidth(value: number, b: PanelBounds): number {
  return Math.round(Math.min(b.max, Math.max(b.min, value)));
}

export function readWidth(key: string, b: PanelBounds): number {
  const raw = readStored(key);
  const n = raw === null || raw.trim() === '' ? NaN : Number(raw);
  return Number.isFinite(n) ? clampWidth(n, b) : b.def;
}

/** What a separator drag to the given measure does: collapse the panel or give it a width. */
export function resizeOutcome(measure: number, b: PanelBounds): { collapsed: true } | { collapsed: false; width: number } {
  if (measure < b.min - COLLAPSE_SLACK) return { collapsed: true };
  return { collapsed: false, width: clampWidth(measure, b) };
}
