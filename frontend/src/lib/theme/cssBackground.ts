/**
 * Splits a CSS `background` shorthand into its layers and its colour, so the stage can draw any
 * background a theme holds with longhands only.
 */

export interface BackgroundLayer {
  image: string;
  /** Each of these is the layer's own text, or absent for the initial value. */
  position?: string;
  size?: string;
  repeat?: string;
  attachment?: string;
  origin?: string;
  clip?: string;
}

export interface ParsedBackground {
  /** Top layer first, as in the shorthand. */
  layers: BackgroundLayer[];
  /** The colour beneath the layers, or '' for none. */
  color: string;
}

const IMAGE_FUNCTION = /^(?:-webkit-)?(?:repeating-)?(?:linear|radial|conic)-gradient\(|^(?:url|image-set|-webkit-image-set|image|cross-fade|-webkit-cross-fade|element|-webkit-gradient|paint)\(/i;
const REPEAT = /^(?:repeat-x|repeat-y|repeat|space|round|no-repeat)$/i;
const ATTACHMENT = /^(?:scroll|fixed|local)$/i;
const BOX = /^(?:border-box|padding-box|content-box)$/i;
const POSITION_WORD = /^(?:left|right|top|bottom|center)$/i;
const SIZE_WORD = /^(?:auto|cover|contain)$/i;
const LENGTH = /^(?:[+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?(?:%|[a-z]+)?|(?:calc|min|max|clamp)\(.*\))$/i;

/** Splits at a separator outside brackets and quotes; `space` splits at runs of white space. */
function splitTop(text: string, separator: ',' | 'space'): string[] {
  const out: string[] = [];
  let depth = 0;
  let quote = '';
  let current = '';
  for (const ch of text) {
    if (quote) {
      if (ch === quote) quote = '';
    } else if (ch === '"' || ch === "'") quote = ch;
    else if (ch === '(') depth++;
    else if (ch === ')') depth = Math.max(0, depth - 1);
    const splits = !quote && depth === 0 && (separator === ',' ? ch === ',' : /\s/.test(ch) || ch === '/');
    if (splits) {
      out.push(current);
      current = '';
      // The slash between position and size is a token of its own.
      if (ch === '/') out.push('/');
    } else current += ch;
  }
  out.push(current);
  return separator === ',' ? out.map((s) => s.trim()) : out.filter((s) => s !== '');
}

/** One layer of the shorthand; its colour (allowed only in the last layer) comes back apart. */
function parseLayer(text: string): { layer: BackgroundLayer; color: string } | null {
  const tokens = splitTop(text, 'space');
  if (tokens.length === 0) return null;
  let image = '';
  let color = '';
  const position: string[] = [];
  const size: string[] = [];
  const repeat: string[] = [];
  const boxes: string[] = [];
  let attachment = '';
  let slash = false;
  for (const t of tokens) {
    if (t === '/') {
      if (position.length === 0 || slash) return null;
      slash = true;
      continue;
    }
    if (slash) {
      if (size.length < 2 && (SIZE_WORD.test(t) || LENGTH.test(t))) {
        size.push(t);
        continue;
      }
      if (size.length === 0) return null;
      slash = false;
    }
    if (!image && (IMAGE_FUNCTION.test(t) || t.toLowerCase() === 'none')) image = t;
    else if (repeat.length < 2 && REPEAT.test(t)) repeat.push(t);
    else if (!attachment && ATTACHMENT.test(t)) attachment = t;
    else if (boxes.length < 2 && BOX.test(t)) boxes.push(t);
    else if (size.length === 0 && position.length < 4 && (POSITION_WORD.test(t) || LENGTH.test(t))) position.push(t);
    else if (!color) color = t;
    else return null;
  }
  if (slash && size.length === 0) return null;
  const layer: BackgroundLayer = { image: image || 'none' };
  if (position.length) layer.position = position.join(' ');
  if (size.length) layer.size = size.join(' ');
  if (repeat.length) layer.repeat = repeat.join(' ');
  if (attachment) layer.attachment = attachment;
  if (boxes.length) {
    layer.origin = boxes[0];
    layer.clip = boxes[1] ?? boxes[0];
  }
  return { layer, color };
}

/**
 * The layers and colour of a `background` value, or null when it is not a background the
 * shorthand allows (a colour outside the last layer, an empty layer, two colours, a slash
 * without a size). A bare colour gives no layers and that colour.
 */
export function parseBackground(value: string): ParsedBackground | null {
  const parts = splitTop(value.trim(), ',');
  const layers: BackgroundLayer[] = [];
  let color = '';
  for (let i = 0; i < parts.length; i++) {
    const parsed = parseLayer(parts[i]);
    if (!parsed) return null;
    const last = i === parts.length - 1;
    if (parsed.color && !last) return null;
    if (last) color = parsed.color;
    // A last layer of a colour alone paints no image of its own.
    if (!(last && parsed.color && parsed.layer.image === 'none' && Object.keys(parsed.layer).length === 1)) layers.push(parsed.layer);
  }
  return { layers, color };
}
