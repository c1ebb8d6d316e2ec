import type { CSSProperties } from 'react';
import {
  ANCHOR_POSITIONS,
  BLOCK_GAP_PX,
  DEFAULT_CONTENT_WIDTH_PCT,
  DEFAULT_ELEMENT_WIDTH_PX,
  DEFAULT_HIGHLIGHT_COLOR,
  DEFAULT_LINE_HEIGHT,
  DEFAULT_VERSE_BOX_HEIGHT_PX,
  ELEMENT_BASE_FONT_PX,
  ELEMENT_KEYS,
  LOWER_THIRD_REF_BASE_PX,
  STAGE_H,
  STAGE_W,
  type VersePositionName,
} from './constants';
import { parseBackground, type BackgroundLayer } from './cssBackground';
import { cssUrl } from './cssText';
import { withFontFaces } from './fonts';
import type {
  HighlightRange,
  ThemeElementKey,
  ThemeElementStyle,
  ThemePoint,
  ThemePreset,
  ThemeShape,
} from './types';

/** The parts of a theme the geometry reads; the stage passes a partial theme. */
export type ThemeLike = Partial<ThemePreset> | null | undefined;

const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const positive = (v: unknown): v is number => isFiniteNumber(v) && v > 0;
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

function elementStyle(theme: ThemeLike, key: ThemeElementKey): ThemeElementStyle {
  const s = theme?.elements?.[key];
  return s && typeof s === 'object' ? s : {};
}

/** Degrees normalised into (-180, 180]; anything not finite is 0. */
export function normalizeAngle(deg: unknown): number {
  if (!isFiniteNumber(deg)) return 0;
  let r = deg % 360;
  if (r > 180) r -= 360;
  if (r <= -180) r += 360;
  return r === 0 ? 0 : r; // no negative zero
}

export function isTransparentPreset(theme: ThemeLike): boolean {
  return theme?.background === 'transparent';
}

export function receivesBannerAlerts(theme: ThemeLike): boolean {
  if (!theme) return true;
  return theme.receives_banner_alerts !== false;
}

export function accentColor(theme: ThemeLike): string | undefined {
  return theme?.accent_color ? theme.accent_color : undefined;
}

export function highlightColor(theme: ThemeLike): string {
  return theme?.highlight_color ? theme.highlight_color : DEFAULT_HIGHLIGHT_COLOR;
}

/** The text colour that reads on the given background colour. */
export function readableTextOn(color: string): string {
  let hex = String(color ?? '').replace('#', '');
  if (hex.length === 3) hex = hex.split('').map((c) => c + c).join('');
  else hex = hex.padEnd(6, '0').slice(0, 6);
  const pairs = [hex.slice(0, 2), hex.slice(2, 4), hex.slice(4, 6)];
  if (pairs.some((p) => !/^[0-9a-f]{2}$/i.test(p))) return '#0A0A0B';
  const [r, g, b] = pairs.map((p) => parseInt(p, 16));
  return 0.299 * r + 0.587 * g + 0.114 * b > 140 ? '#0A0A0B' : '#FAFAFA';
}

/** Each layer's value for one longhand, the initial value where a layer gives none. */
function perLayer(layers: BackgroundLayer[], key: Exclude<keyof BackgroundLayer, 'image'>, initial: string): string | undefined {
  return layers.some((l) => l[key] !== undefined) ? layers.map((l) => l[key] ?? initial).join(', ') : undefined;
}

/**
 * The stage's own style: font family, background, background image, text colour.
 * Only longhands: React updates a changed key alone, and a `background` shorthand rewritten
 * for a colour change would reset an image longhand that did not change. A background of layers
 * (gradients, a colour beneath them, their sizes and positions) is split into its longhands.
 * Whenever the theme sets any background, every longhand the stage's default look sets is
 * overridden, so none of it shows through. An uploaded font is named by its registered face.
 */
export function stageStyle(theme: ThemeLike): CSSProperties {
  if (!theme) return {};
  const style: CSSProperties = {};
  const fontFamily = withFontFaces(theme).font_family;
  if (fontFamily && fontFamily !== 'inherit') style.fontFamily = fontFamily;
  const transparent = theme.background === 'transparent';
  const background = !transparent && typeof theme.background === 'string' ? theme.background.trim() : '';
  // What the shorthand cannot hold is handed on as a colour, for the browser to judge.
  const parsed = background ? (parseBackground(background) ?? { layers: [], color: background }) : { layers: [], color: '' };
  const image: BackgroundLayer[] =
    !transparent && theme.background_image
      ? [{ image: cssUrl(theme.background_image), size: 'cover', position: 'center', repeat: 'no-repeat' }]
      : [];
  // The image over the background's own layers; its colour (or none, over layers) beneath all.
  const layers = [...image, ...parsed.layers];
  if (background) style.backgroundColor = parsed.color || 'transparent';
  if (background || layers.length > 0) {
    style.backgroundImage = layers.length > 0 ? layers.map((l) => l.image).join(', ') : 'none';
    style.backgroundSize = perLayer(layers, 'size', 'auto') ?? 'auto';
    style.backgroundPosition = perLayer(layers, 'position', '0% 0%') ?? '0% 0%';
    style.backgroundRepeat = perLayer(layers, 'repeat', 'repeat') ?? 'repeat';
    style.backgroundAttachment = perLayer(layers, 'attachment', 'scroll');
    style.backgroundOrigin = perLayer(layers, 'origin', 'padding-box');
    style.backgroundClip = perLayer(layers, 'clip', 'border-box');
  }
  if (theme.text_color) style.color = theme.text_color;
  return style;
}

/** The text block's centre; a coordinate that is not a finite number takes its default, 50. */
export function versePosition(theme: ThemeLike): ThemePoint {
  const p: Partial<Record<'x' | 'y', unknown>> | undefined = theme?.position && typeof theme.position === 'object' ? theme.position : undefined;
  return { x: isFiniteNumber(p?.x) ? p.x : 50, y: isFiniteNumber(p?.y) ? p.y : 50 };
}

export function contentWidthPx(theme: ThemeLike): number {
  const w = theme?.content_width;
  if (isFiniteNumber(w) && w !== 0) return Math.round((STAGE_W * w) / 100);
  return Math.round((STAGE_W * DEFAULT_CONTENT_WIDTH_PCT) / 100);
}

export function layoutOrder(theme: ThemeLike): ThemeElementKey[] {
  const raw = theme?.layout_order;
  if (!Array.isArray(raw) || raw.length === 0) return [...ELEMENT_KEYS];
  const out: ThemeElementKey[] = [];
  for (const k of raw) {
    if ((ELEMENT_KEYS as readonly string[]).includes(k) && !out.includes(k as ThemeElementKey)) {
      out.push(k as ThemeElementKey);
    }
  }
  for (const k of ELEMENT_KEYS) if (!out.includes(k)) out.push(k);
  return out;
}

export function matchAnchor(position: ThemePoint | null | undefined): VersePositionName | null {
  if (!position) return null;
  for (const [name, p] of Object.entries(ANCHOR_POSITIONS)) {
    if (p.x === position.x && p.y === position.y) return name as VersePositionName;
  }
  return null;
}

export interface ElementLayout {
  visible: boolean;
  align: 'left' | 'center' | 'right';
  rotation: number;
  position: ThemePoint | null;
  widthPx: number | null;
  heightPx: number | null;
  locked: boolean;
}

export function elementLayout(theme: ThemeLike, key: ThemeElementKey): ElementLayout {
  const s = elementStyle(theme, key);
  const align = s.align === 'left' || s.align === 'right' || s.align === 'center' ? s.align : 'center';
  let position: ThemePoint | null = null;
  const p = s.position;
  if (p && typeof p === 'object' && typeof p.x === 'number' && typeof p.y === 'number') {
    const c = (v: number) => (Number.isFinite(v) ? clamp(v, 0, 100) : 0);
    position = { x: c(p.x), y: c(p.y) };
  }
  return {
    visible: s.visible !== false,
    align,
    rotation: normalizeAngle(s.rotation),
    position,
    widthPx: isFiniteNumber(s.width) ? Math.round((STAGE_W * clamp(s.width, 5, 100)) / 100) : null,
    heightPx: isFiniteNumber(s.height) ? Math.round((STAGE_H * clamp(s.height, 5, 100)) / 100) : null,
    locked: s.locked === true,
  };
}

/** An element's font size in stage pixels. The translation label's base size ignores `font_scale`. */
export function elementFontPx(theme: ThemeLike, key: ThemeElementKey): number {
  const S = positive(theme?.font_scale) ? theme!.font_scale! : 1;
  const s = elementStyle(theme, key);
  // Two large factors can make more than a number holds: the largest number is the size then.
  const size = (px: number) => Math.min(px, Number.MAX_VALUE);
  if (positive(s.font_px)) return size(s.font_px * S);
  const c = positive(s.scale) ? s.scale : 1;
  if (key === 'translation') return size(ELEMENT_BASE_FONT_PX.translation * c);
  if (key === 'reference') {
    const base = theme?.lower_third ? LOWER_THIRD_REF_BASE_PX : ELEMENT_BASE_FONT_PX.reference;
    return size(base * S * c);
  }
  return size(ELEMENT_BASE_FONT_PX.verse * S * c);
}

export function elementLineHeight(theme: ThemeLike, key: ThemeElementKey): number {
  const lh = elementStyle(theme, key).line_height;
  return positive(lh) ? lh : DEFAULT_LINE_HEIGHT[key];
}

export function verseBoxPx(theme: ThemeLike): { w: number; h: number } {
  const l = elementLayout(theme, 'verse');
  return { w: l.widthPx ?? contentWidthPx(theme), h: l.heightPx ?? DEFAULT_VERSE_BOX_HEIGHT_PX };
}

function blockHeightPx(theme: ThemeLike, key: ThemeElementKey): number {
  const l = elementLayout(theme, key);
  if (l.heightPx !== null) return l.heightPx;
  if (key === 'verse') return DEFAULT_VERSE_BOX_HEIGHT_PX;
  return Math.round(elementFontPx(theme, key) * elementLineHeight(theme, key));
}

function elementWidthPx(theme: ThemeLike, key: ThemeElementKey): number {
  const l = elementLayout(theme, key);
  if (l.widthPx !== null) return l.widthPx;
  return key === 'verse' ? contentWidthPx(theme) : DEFAULT_ELEMENT_WIDTH_PX;
}

export interface StageRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The element's rectangle in percent of the stage (x and y its centre), or null when not drawn. */
export function elementRect(theme: ThemeLike, key: ThemeElementKey): StageRect | null {
  const l = elementLayout(theme, key);
  if (!l.visible) return null;
  const width = (elementWidthPx(theme, key) / STAGE_W) * 100;
  const ownHeight = blockHeightPx(theme, key);
  if (l.position) {
    return { x: l.position.x, y: l.position.y, width, height: (ownHeight / STAGE_H) * 100 };
  }
  const block = layoutOrder(theme).filter((k) => {
    const kl = elementLayout(theme, k);
    return kl.visible && !kl.position;
  });
  if (!block.includes(key)) return null;
  const heights = block.map((k) => blockHeightPx(theme, k));
  const total = heights.reduce((a, b) => a + b, 0) + BLOCK_GAP_PX * (block.length - 1);
  const pos = versePosition(theme);
  let top = (pos.y / 100) * STAGE_H - total / 2;
  for (let i = 0; i < block.length; i++) {
    if (block[i] === key) {
      const cy = top + heights[i] / 2;
      return { x: pos.x, y: (cy / STAGE_H) * 100, width, height: (heights[i] / STAGE_H) * 100 };
    }
    top += heights[i] + BLOCK_GAP_PX;
  }
  return null;
}

export interface NormalizedShape extends ThemeShape {
  opacity: number;
  radius: number;
  rotation: number;
  visible: boolean;
}

/** True for a shape record that can be drawn. */
export function isValidShape(s: unknown): s is ThemeShape {
  if (!s || typeof s !== 'object') return false;
  const r = s as Record<string, unknown>;
  return (
    typeof r.id === 'string' && r.id !== '' &&
    (r.kind === 'rect' || r.kind === 'ellipse' || r.kind === 'line') &&
    typeof r.fill === 'string' && r.fill !== '' &&
    isFiniteNumber(r.x) && isFiniteNumber(r.y) && isFiniteNumber(r.width) && isFiniteNumber(r.height)
  );
}

export function themeShapes(theme: ThemeLike): NormalizedShape[] {
  const list = theme?.shapes;
  if (!Array.isArray(list)) return [];
  return list.filter(isValidShape).map((s) => {
    const out: NormalizedShape = {
      id: s.id,
      kind: s.kind,
      x: clamp(s.x, 0, 100),
      y: clamp(s.y, 0, 100),
      width: clamp(s.width, 0, 100),
      height: clamp(s.height, 0, 100),
      fill: s.fill,
      opacity: isFiniteNumber(s.opacity) ? clamp(s.opacity, 0, 1) : 1,
      radius: positive(s.radius) ? s.radius : 0,
      rotation: normalizeAngle(s.rotation),
      visible: s.visible !== false,
    };
    if (typeof s.name === 'string') out.name = s.name;
    if (s.locked === true) out.locked = true;
    return out;
  });
}

export type VerseFitPolicy = 'shrink' | 'fixed' | 'legacy';

export function verseFit(theme: ThemeLike): VerseFitPolicy {
  const v = theme?.verse_fit;
  return v === 'shrink' || v === 'fixed' ? v : 'legacy';
}

/**
 * Clamps, sorts and merges emphasis ranges over a text of the given length.
 * Ranges whose bounds are not finite numbers are dropped rather than trusted.
 */
export function normalizeHighlight(
  ranges: ReadonlyArray<HighlightRange> | null | undefined,
  length: number,
): HighlightRange[] {
  if (!Array.isArray(ranges) || ranges.length === 0 || !(length > 0)) return [];
  const clamped: HighlightRange[] = [];
  for (const r of ranges) {
    if (!r || typeof r !== 'object' || !isFiniteNumber(r.start) || !isFiniteNumber(r.end)) continue;
    const start = Math.max(0, Math.min(r.start, r.end));
    const end = Math.min(length - 1, Math.max(r.start, r.end));
    if (end < start || start > length - 1) continue;
    clamped.push({ start, end });
  }
  clamped.sort((a, b) => a.start - b.start);
  const merged: HighlightRange[] = [];
  for (const r of clamped) {
    const last = merged[merged.length - 1];
    if (last && r.start <= last.end + 1) last.end = Math.max(last.end, r.end);
    else merged.push({ ...r });
  }
  return merged;
}

export function stripVerseNumbers(text: string): string {
  if (!text) return text;
  return text
    .replace(/^\s*\d+(?=\s)\s+/, '')
    .replace(/\[\s*\d+\s*\]\s*/g, '')
    .replace(/\{\s*\d+\s*\}\s*/g, '')
    .trim();
}

export function animationClass(animation: string | null | undefined): string | undefined {
  switch (animation) {
    case 'none':
      return undefined;
    case 'slide':
    case 'slide-up':
      return 'verse-anim-slide-up';
    case 'slide-down':
      return 'verse-anim-slide-down';
    case 'slide-left':
      return 'verse-anim-slide-left';
    case 'slide-right':
      return 'verse-anim-slide-right';
    case 'zoom':
      return 'verse-anim-zoom';
    default:
      return 'verse-enter';
  }
}

export interface StageBox {
  cx: number;
  cy: number;
  w: number;
  h: number;
}

/**
 * Resizes a rotated box by dragging one of its handles, keeping the opposite edge or
 * corner in place. All values in stage pixels; the handle's hx and hy are -1, 0 or 1.
 */
export function resizeRotatedRect(
  box: StageBox,
  handle: { hx: number; hy: number },
  delta: { dx: number; dy: number },
  rotation: number,
  options: { min?: number; aspect?: boolean } = {},
): StageBox {
  const min = options.min ?? 1;
  const rad = (rotation * Math.PI) / 180;
  const cos = Math.cos(rad);
  const sin = Math.sin(rad);
  // Pointer delta in the box's own axes.
  const lx = delta.dx * cos + delta.dy * sin;
  const ly = -delta.dx * sin + delta.dy * cos;
  let w = box.w + handle.hx * lx;
  let h = box.h + handle.hy * ly;
  if (options.aspect && handle.hx !== 0 && handle.hy !== 0 && box.w > 0 && box.h > 0) {
    const ratio = box.w / box.h;
    if (Math.abs(handle.hx * lx) > Math.abs(handle.hy * ly)) h = w / ratio;
    else w = h * ratio;
  }
  w = Math.max(min, w);
  h = Math.max(min, h);
  const ox = (handle.hx * (w - box.w)) / 2;
  const oy = (handle.hy * (h - box.h)) / 2;
  return { cx: box.cx + ox * cos - oy * sin, cy: box.cy + ox * sin + oy * cos, w, h };
}
