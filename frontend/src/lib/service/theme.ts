// Themes as they enter the pages: from the service (socket messages, channel answers), from
// browser storage (the library, the Program theme) and from theme files (after their import steps).
// Every field is checked against its type here; a value no reader can use reads as absent, so the
// default applies where the theme is drawn. Values of the right type are kept as they are (clamps,
// swaps and fallbacks happen where the value is drawn), and so are fields this version does not
// know, so a theme read here is stored and sent on as it came.
import { ELEMENT_KEYS } from '../theme/constants';
import { isValidShape } from '../theme/geometry';
import { migrateLowerThird } from '../theme/lowerThird';
import type { ThemeCustomFont, ThemeElementStyle, ThemePoint, ThemePreset, ThemeShape } from '../theme/types';

type Json = Record<string, unknown>;

const isObject = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);
const isText = (v: unknown): v is string => typeof v === 'string';
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isFlag = (v: unknown): v is boolean => typeof v === 'boolean';
const isTextOrNull = (v: unknown): v is string | null => v === null || isText(v);
const isPoint = (v: unknown): v is ThemePoint => isObject(v) && isNumber(v.x) && isNumber(v.y);
const isPositiveWhole = (v: unknown): v is number => isNumber(v) && Number.isInteger(v) && v > 0;

type Check = (v: unknown) => boolean;
/** Checks by field name; a map, so a field named like a member of every object has none. */
type Checks = ReadonlyMap<string, Check>;

/** The type each known theme field must have; the rest of its rules apply where it is drawn. */
const THEME_FIELDS: Checks = new Map<string, Check>([
  ['builtin', isFlag],
  ['font_family', isText],
  ['font_weight', isNumber],
  ['reference_scale', isNumber],
  ['font_scale', isNumber],
  ['background', isText],
  ['background_image', isText],
  ['text_color', isText],
  ['accent_color', isText],
  ['highlight_color', isText],
  ['text_shadow', isTextOrNull],
  ['animation', isText],
  ['lower_third', isFlag],
  ['verse_fit', isText],
  ['hide_verse_numbers', isFlag],
  ['verse_max_lines', isPositiveWhole],
  ['translation_display', isText],
  ['receives_banner_alerts', isFlag],
  ['position', isPoint],
  ['content_width', isNumber],
]);

const ELEMENT_FIELDS: Checks = new Map<keyof ThemeElementStyle, Check>([
  ['font_family', isText],
  ['scale', isNumber],
  ['font_px', isNumber],
  ['color', isText],
  ['text_shadow', isTextOrNull],
  ['visible', isFlag],
  ['align', isText],
  ['rotation', isNumber],
  ['position', isPoint],
  ['width', isNumber],
  ['height', isNumber],
  ['line_height', isNumber],
  ['locked', isFlag],
]);

const SHAPE_OPTIONAL_FIELDS: Checks = new Map<string, Check>([
  ['name', isText],
  ['opacity', isNumber],
  ['radius', isNumber],
  ['rotation', isNumber],
  ['visible', isFlag],
  ['locked', isFlag],
]);

const CUSTOM_FONT_FIELDS: Checks = new Map<string, Check>([
  ['family', isText],
  ['url', isText],
]);

/**
 * Sets a field under its own name: a field named "__proto__" stays a field of the record, as
 * JSON.parse gave it, and never replaces the record's prototype.
 */
function put(out: Json, key: string, value: unknown): void {
  Object.defineProperty(out, key, { value, enumerable: true, writable: true, configurable: true });
}

/** The record's fields of `checks` that pass, and every other field as it is. */
function keepUsable(raw: Json, checks: Checks): Json {
  const out: Json = {};
  for (const [key, value] of Object.entries(raw)) {
    const check = checks.get(key);
    if (!check || check(value)) put(out, key, value);
  }
  return out;
}

/** An uploaded font: a family and an address (and whatever else it carries), or none. */
function customFont(v: unknown): ThemeCustomFont | null {
  return isObject(v) && isText(v.family) && isText(v.url) ? (keepUsable(v, CUSTOM_FONT_FIELDS) as unknown as ThemeCustomFont) : null;
}

/** The elements' styles: each of the three a checked style (or absent), other keys as they are. */
function elementStyles(raw: Json): NonNullable<ThemePreset['elements']> {
  const out: Json = {};
  for (const [key, value] of Object.entries(raw)) {
    if (!(ELEMENT_KEYS as readonly string[]).includes(key)) put(out, key, value);
    else if (isObject(value)) put(out, key, keepUsable(value, ELEMENT_FIELDS));
  }
  return out as NonNullable<ThemePreset['elements']>;
}

/**
 * A theme as the pages read it, or null when the value is no object. Known fields of the wrong
 * type read as absent (an uploaded font that is not a family and an address reads as none); each
 * of the three element styles is an object of checked fields, or absent; shapes keep the shapes
 * every reader draws, with their optional fields checked. Fields this version does not know are
 * kept at every level, under their own names, whatever they are called. A theme still carrying
 * the legacy lower-third flag comes back arranged as a lower third.
 */
export function parseTheme(v: unknown): ThemePreset | null {
  if (!isObject(v)) return null;
  const out = keepUsable(v, THEME_FIELDS) as Partial<ThemePreset> & Json;
  // Identity and name as the record has them: a theme that names none is drawn all the same.
  for (const key of ['id', 'name'] as const) if (key in v && !isText(v[key])) delete out[key];
  if ('custom_font' in v) out.custom_font = customFont(v.custom_font);
  if ('layout_order' in v) {
    if (Array.isArray(v.layout_order)) out.layout_order = v.layout_order.filter(isText);
    else delete out.layout_order;
  }
  if ('elements' in v) {
    delete out.elements;
    if (isObject(v.elements)) out.elements = elementStyles(v.elements);
  }
  if ('shapes' in v) {
    delete out.shapes;
    if (Array.isArray(v.shapes)) {
      out.shapes = v.shapes.filter(isValidShape).map((s) => keepUsable(s as unknown as Json, SHAPE_OPTIONAL_FIELDS) as unknown as ThemeShape);
    }
  }
  return migrateLowerThird(out as ThemePreset);
}
