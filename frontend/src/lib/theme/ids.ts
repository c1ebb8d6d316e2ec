let idCounter = 0;

/** A fresh id for a theme ("preset") or a shape ("shape"); one page-wide counter serves both. */
export function newId(kind: 'preset' | 'shape', now: number = Date.now()): string {
  return `${kind}-${now}-${idCounter++}`;
}
