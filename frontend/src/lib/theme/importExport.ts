import { downloadWithToast } from '../download';
import { ANIMATION_VALUES, ELEMENT_KEYS } from './constants';
import { isValidShape } from './geometry';
import { parseTheme } from '../service/theme';
import { BUILTIN_PRESET_IDS, DEFAULT_PRESET } from './presets';
import type { ThemeElementStyle, ThemeFile, ThemePreset, ThemeShape } from './types';

export const THEME_FILE_KIND = 'veltrane-theme-presets';

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => !!v && typeof v === 'object' && !Array.isArray(v);
const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isPoint = (v: unknown): v is { x: number; y: number } => isObject(v) && isNum(v.x) && isNum(v.y);

/** Builds the export file for the given themes (their `builtin` flags left out). */
export function buildThemeFile(themes: ThemePreset[], now: Date = new Date()): ThemeFile {
  return {
    kind: THEME_FILE_KIND,
    version: 1,
    exported_at: now.toISOString(),
    presets: themes.map(({ builtin: _builtin, ...rest }) => rest as ThemePreset),
  };
}

export function defaultExportFileName(now: Date = new Date()): string {
  const d = now.toISOString().slice(0, 10);
  return `veltrane-themes-${d}.json`;
}

/**
 * Saves the themes as a JSON file into the downloads and tells the operator how it went (a theme's
 * name may hold any character: the file name is reduced to a plain one). Gives whether it was saved.
 */
export async function downloadThemeExport(themes: ThemePreset[], fileName?: string, successTitle?: string): Promise<boolean> {
  if (typeof document === 'undefined') return false;
  const now = new Date();
  const text = JSON.stringify(buildThemeFile(themes, now), null, 2);
  return downloadWithToast(fileName || defaultExportFileName(now), text, { type: 'application/json', successTitle });
}

function importElementStyle(raw: Json): ThemeElementStyle | null {
  const s: ThemeElementStyle = {};
  if (typeof raw.font_family === 'string') s.font_family = raw.font_family;
  for (const k of ['scale', 'font_px', 'rotation', 'width', 'height', 'line_height'] as const) {
    if (isNum(raw[k])) s[k] = raw[k] as number;
  }
  if (typeof raw.color === 'string') s.color = raw.color;
  if (typeof raw.text_shadow === 'string' || raw.text_shadow === null) s.text_shadow = raw.text_shadow;
  if (typeof raw.visible === 'boolean') s.visible = raw.visible;
  if (raw.align === 'left' || raw.align === 'center' || raw.align === 'right') s.align = raw.align;
  if (isPoint(raw.position)) s.position = { x: raw.position.x, y: raw.position.y };
  if (typeof raw.locked === 'boolean') s.locked = raw.locked;
  return Object.keys(s).length ? s : null;
}

function importShape(raw: ThemeShape): ThemeShape {
  const s: ThemeShape = {
    id: raw.id,
    kind: raw.kind,
    x: raw.x,
    y: raw.y,
    width: raw.width,
    height: raw.height,
    fill: raw.fill,
  };
  if (isNum(raw.opacity)) s.opacity = raw.opacity;
  if (isNum(raw.radius)) s.radius = raw.radius;
  if (isNum(raw.rotation)) s.rotation = raw.rotation;
  if (typeof raw.visible === 'boolean') s.visible = raw.visible;
  if (typeof raw.name === 'string') s.name = raw.name;
  if (typeof raw.locked === 'boolean') s.locked = raw.locked;
  return s;
}

function importTheme(item: Json, index: number, now: number): ThemePreset {
  const d = DEFAULT_PRESET;
  const str = (k: keyof ThemePreset) => (typeof item[k] === 'string' ? (item[k] as string) : (d[k] as string));
  const num = (k: keyof ThemePreset) => (isNum(item[k]) ? (item[k] as number) : (d[k] as number));

  const id = typeof item.id === 'string' && item.id.trim() !== '' ? item.id : `preset-import-${now}-${index}`;
  const t: ThemePreset = {
    ...d,
    id,
    name: typeof item.name === 'string' ? item.name : `Imported ${index + 1}`,
    font_family: str('font_family'),
    background: str('background'),
    background_image: str('background_image'),
    text_color: str('text_color'),
    accent_color: str('accent_color'),
    font_weight: num('font_weight'),
    reference_scale: num('reference_scale'),
    font_scale: num('font_scale'),
    text_shadow: typeof item.text_shadow === 'string' ? item.text_shadow : null,
    animation: ANIMATION_VALUES.includes(item.animation as string) ? (item.animation as string) : 'fade',
    lower_third: item.lower_third === true,
    custom_font:
      isObject(item.custom_font) &&
      typeof item.custom_font.family === 'string' &&
      typeof item.custom_font.url === 'string'
        ? { family: item.custom_font.family, url: item.custom_font.url }
        : null,
  };
  delete t.verse_fit;

  if (isObject(item.elements)) {
    const elements: NonNullable<ThemePreset['elements']> = {};
    for (const key of ELEMENT_KEYS) {
      const raw = item.elements[key];
      const style = isObject(raw) ? importElementStyle(raw) : null;
      if (style) elements[key] = style;
    }
    if (Object.keys(elements).length) t.elements = elements;
  }
  if (item.verse_fit === 'shrink' || item.verse_fit === 'fixed') t.verse_fit = item.verse_fit;
  if (item.hide_verse_numbers === true) t.hide_verse_numbers = true;
  if (isNum(item.verse_max_lines) && item.verse_max_lines >= 1) t.verse_max_lines = Math.floor(item.verse_max_lines);
  if (item.translation_display === 'stacked' || item.translation_display === 'inline') {
    t.translation_display = item.translation_display;
  }
  if (typeof item.receives_banner_alerts === 'boolean') t.receives_banner_alerts = item.receives_banner_alerts;
  if (Array.isArray(item.shapes)) {
    const shapes = item.shapes.filter(isValidShape).map(importShape);
    if (shapes.length) t.shapes = shapes;
  }
  // Layout fields that export writes, so an exported theme comes back unchanged.
  if (isPoint(item.position)) t.position = { x: item.position.x, y: item.position.y };
  if (isNum(item.content_width)) t.content_width = item.content_width;
  if (Array.isArray(item.layout_order)) {
    const order = item.layout_order.filter((k): k is string => typeof k === 'string');
    if (order.length) t.layout_order = order;
  }
  if (typeof item.highlight_color === 'string') t.highlight_color = item.highlight_color;

  return { ...parseTheme(t)!, builtin: false };
}

/** Reads the themes of an export file (or a bare theme, or a list of themes). Throws with a user-facing message. */
export function parseThemeImport(text: string): ThemePreset[] {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    throw new Error('Not valid JSON');
  }
  let items: unknown[];
  if (Array.isArray(data)) {
    items = data;
  } else if (isObject(data) && Array.isArray(data.presets)) {
    if ('kind' in data && data.kind !== THEME_FILE_KIND) throw new Error('Unrecognised theme file');
    items = data.presets;
  } else if (isObject(data)) {
    items = [data];
  } else {
    throw new Error('Unrecognised theme file');
  }
  const now = Date.now();
  const out: ThemePreset[] = [];
  items.forEach((item, i) => {
    if (isObject(item)) out.push(importTheme(item, i, now));
  });
  if (out.length === 0) throw new Error('No valid presets found in file');
  return out;
}

/**
 * Appends imported themes to the saved ones without replacing or hiding anything: a record whose
 * id is a built-in's, the plain default's, a saved theme's or an earlier record's of the same file
 * gets a fresh import id ("preset-import-" + time + "-" + its index). Every other id is kept, so
 * themes exported from one profile come back under their own ids in another.
 */
export function mergeImported(saved: ThemePreset[], imported: ThemePreset[], now: number = Date.now()): ThemePreset[] {
  const taken = new Set<string>([...BUILTIN_PRESET_IDS, DEFAULT_PRESET.id, ...saved.map((p) => p.id)]);
  const added = imported.map((p, i) => {
    let id = p.id;
    // The time moves on should a generated id itself be taken (an import within the same millisecond).
    for (let t = now; taken.has(id); t++) id = `preset-import-${t}-${i}`;
    taken.add(id);
    return id === p.id ? p : { ...p, id };
  });
  return [...saved, ...added];
}
