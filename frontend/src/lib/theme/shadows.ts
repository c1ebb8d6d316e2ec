import { SHADOW_PRESETS, type ShadowPresetKey } from './constants';

export interface ParsedShadow {
  x: number;
  y: number;
  blur: number;
  r: number;
  g: number;
  b: number;
  a: number;
}

const NUM = '(-?\\d+(?:\\.\\d+)?)(?:px)?';
const SHADOW_RE = new RegExp(
  `^\\s*${NUM}\\s+${NUM}\\s+(\\d+(?:\\.\\d+)?)(?:px)?\\s+` +
    'rgba?\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*(?:,\\s*(\\d*\\.?\\d+)\\s*)?\\)\\s*$',
  'i',
);

/** Reads one "x y blur rgb(a)" text shadow; anything else gives null. */
export function parseShadow(text: string | null | undefined): ParsedShadow | null {
  if (typeof text !== 'string') return null;
  const m = SHADOW_RE.exec(text);
  if (!m) return null;
  return {
    x: Number(m[1]),
    y: Number(m[2]),
    blur: Number(m[3]),
    r: Number(m[4]),
    g: Number(m[5]),
    b: Number(m[6]),
    a: m[7] === undefined ? 1 : Number(m[7]),
  };
}

export function serializeShadow(s: ParsedShadow): string {
  const a = Math.min(1, Math.max(0, s.a));
  return `${s.x}px ${s.y}px ${s.blur}px rgba(${s.r},${s.g},${s.b},${a})`;
}

/** The preset key whose value is exactly this shadow; null for none, "none" for null. */
export function matchShadowPreset(text: string | null | undefined): ShadowPresetKey | null {
  if (text === null) return 'none';
  if (text === undefined) return null;
  return SHADOW_PRESETS.find((p) => p.value === text)?.key ?? null;
}
