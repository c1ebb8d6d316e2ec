import type { ThemeElementKey, ThemePreset } from '@/lib/theme/types';
import { layoutOrder } from '@/lib/theme/geometry';

/** Row ids of the layers list: "element:<key>" or "shape:<id>". */
export type LayerRowId = `element:${string}` | `shape:${string}`;

/** What dropping one layer row on another changes; null for a drop across kinds or on itself. */
export function reorderLayers(draft: ThemePreset, active: string, over: string): Partial<ThemePreset> | null {
  if (active === over) return null;
  const [aKind, aId] = splitRow(active);
  const [oKind, oId] = splitRow(over);
  if (aKind !== oKind) return null;
  if (aKind === 'element') {
    const order = layoutOrder(draft);
    const from = order.indexOf(aId as ThemeElementKey);
    const to = order.indexOf(oId as ThemeElementKey);
    if (from < 0 || to < 0) return null;
    const next = [...order];
    next.splice(from, 1);
    next.splice(to, 0, aId as ThemeElementKey);
    return { layout_order: next };
  }
  const shapes = [...(draft.shapes ?? [])];
  const from = shapes.findIndex((s) => s.id === aId);
  const to = shapes.findIndex((s) => s.id === oId);
  if (from < 0 || to < 0) return null;
  const [moved] = shapes.splice(from, 1);
  shapes.splice(to, 0, moved);
  return { shapes };
}

function splitRow(row: string): [string, string] {
  const i = row.indexOf(':');
  return [row.slice(0, i), row.slice(i + 1)];
}
