/**
 * fast-check generators of the service's socket frames, for property tests of the pages that
 * receive them: well-formed frames, frames with random and wrongly typed fields for every
 * message type, and text that is not a message at all.
 */
import fc from 'fast-check';

/** Every type the socket dispatcher knows. */
export const MESSAGE_TYPES = [
  'scripture', 'suggestions', 'transcript', 'transcript_partial', 'status', 'error', 'tts_audio',
  'display_clear', 'verse_highlight', 'display_verse_advance', 'display_banner', 'display_banner_clear',
  'translation_change', 'voice_command', 'theme', 'channel_theme', 'channel_verse_part', 'ndi_status',
  'osc_event', 'pong',
] as const;

/** The channel the pages under test follow. */
export const PAGE_CHANNEL = 'side';

const json = fc.jsonValue({ maxDepth: 3 });
/** Names of the members every object has ("__proto__", "valueOf", …), which a record may use as field names. */
export const PROTOTYPE_NAMES = Object.getOwnPropertyNames(Object.prototype);
/** A field name: one of `known`, a member name of every object, or any text. */
const fieldName = (known: readonly string[]) =>
  fc.oneof({ weight: 4, arbitrary: fc.constantFrom(...known) }, fc.constantFrom(...PROTOTYPE_NAMES), fc.string({ maxLength: 12 }));
/** Any number a JSON text holds: the whole finite range, with the sizes that once froze a page. */
export const anyFiniteNumber = fc.oneof(
  fc.double({ noNaN: true, noDefaultInfinity: true }),
  fc.constantFrom(1e11, 1e15, 1e17, 1e300, Number.MAX_VALUE, Number.MIN_VALUE, 0, -0, -1e15),
);
const notArray = json.filter((v) => !Array.isArray(v));
const notObject = json.filter((v) => v === null || typeof v !== 'object' || Array.isArray(v));
/** An array whose items are not verse objects. */
const nonObjectItems = fc.array(notObject, { maxLength: 4 });

/** Verse text: words of letters, never blank (digits would be taken for verse numbers). */
export const wordsText = fc
  .array(fc.stringMatching(/^[A-Za-z\u00C0-\u017F']{1,10}$/), { minLength: 1, maxLength: 12 })
  .map((words) => words.join(' '));

export function verseFrame(text: string, reference = 'John 3:16'): string {
  return JSON.stringify({
    type: 'scripture',
    verses: [{ reference, canonical: 'JHN:3:16', book: 'John', chapter: 3, verse: 16, text }],
    transcript: 'for god so loved',
    timestamp: 1,
    detection_latency_ms: 12,
  });
}

const THEME_KEYS = [
  'id', 'name', 'font_family', 'font_weight', 'reference_scale', 'font_scale', 'background', 'background_image',
  'text_color', 'accent_color', 'highlight_color', 'text_shadow', 'animation', 'lower_third', 'custom_font',
  'verse_fit', 'hide_verse_numbers', 'verse_max_lines', 'translation_display', 'receives_banner_alerts',
  'position', 'content_width', 'layout_order', 'elements', 'shapes',
];
const ELEMENT_KEYS = ['verse', 'reference', 'translation', 'reference_row'];
const ELEMENT_FIELDS = ['font_family', 'scale', 'font_px', 'color', 'text_shadow', 'visible', 'align', 'rotation',
  'position', 'width', 'height', 'line_height', 'locked'];
const SHAPE_FIELDS = ['id', 'kind', 'name', 'x', 'y', 'width', 'height', 'fill', 'opacity', 'radius', 'rotation', 'visible', 'locked'];

/** A value shaped like a field of a theme, often of the wrong type. */
const fieldValue = fc.oneof(
  json,
  fc.double(),
  anyFiniteNumber,
  fc.constantFrom(NaN, Infinity, -1, 0, 1e9, '', 'none', 'transparent', '#zzz', 'rgba(1,2,3,0.5)', '50%', true),
  fc.record({ x: json, y: json }),
);
const elementStyle = fc.dictionary(fieldName(ELEMENT_FIELDS), fieldValue, { maxKeys: 5 });

/** An uploaded font a page can register, and families that name it, or other values. */
const usableFont = fc.record({ family: fc.constantFrom('Brand', 'Brand Serif'), url: fc.constantFrom('https://fonts.example/brand.woff2', '/assets/b.ttf') });
const familyValue = fc.oneof(fieldValue, fc.constantFrom('Brand', '"Brand Serif", Georgia, serif', 'inherit'));

/** A shape as a theme may hold one: drawable ones, with fields of any name. */
const shapeLike = fc.oneof(
  fc.dictionary(fieldName(SHAPE_FIELDS), fieldValue),
  fc.tuple(
    fc.record({ id: fc.constantFrom('s', 'lower-third-band'), kind: fc.constantFrom('rect', 'ellipse', 'line'), x: anyFiniteNumber, y: anyFiniteNumber, width: anyFiniteNumber, height: anyFiniteNumber, fill: fc.constant('#123') }),
    fc.dictionary(fieldName(SHAPE_FIELDS), fieldValue, { maxKeys: 3 }),
  ).map(([shape, more]) => ({ ...more, ...shape })),
);

/** The sizes a theme gives its text, each any finite number: its scale, and each element's size, scale, line height and box. */
export const themeWithSizes = fc.record(
  {
    id: fc.string({ minLength: 1, maxLength: 8 }).map((s) => `sized-${s}`),
    name: fc.constant('Sized'),
    animation: fc.constantFrom('none', 'fade'),
    verse_fit: fc.constantFrom('shrink', 'fixed', 'legacy'),
    font_scale: anyFiniteNumber,
    elements: fc.dictionary(
      fc.constantFrom('verse', 'reference', 'translation'),
      fc.record({ font_px: anyFiniteNumber, scale: anyFiniteNumber, line_height: anyFiniteNumber, width: anyFiniteNumber, height: anyFiniteNumber }, { requiredKeys: [] }),
    ),
  },
  { requiredKeys: ['id', 'name', 'animation', 'font_scale', 'elements'] },
);

/** A theme as a service or a file might send one: known keys, any values, fields of any name. */
export const themeLike = fc.oneof(
  json,
  fc.dictionary(fieldName(THEME_KEYS), fieldValue, { maxKeys: 8 }),
  themeWithSizes,
  // With a font the page registers, every family of the theme is looked at.
  fc.record(
    {
      custom_font: usableFont,
      font_family: familyValue,
      elements: fc.oneof(json, fc.dictionary(fieldName(ELEMENT_KEYS), fc.oneof(json, fc.record({ font_family: familyValue }, { requiredKeys: [] })), { maxKeys: 4 })),
      lower_third: json,
    },
    { requiredKeys: ['custom_font'] },
  ).chain((t) => fc.dictionary(fieldName(['format']), fieldValue, { maxKeys: 2 }).map((more) => ({ ...t, custom_font: { ...more, ...t.custom_font } }))),
  fc.record(
    {
      id: fc.string(),
      name: fc.string(),
      elements: fc.oneof(json, fc.dictionary(fieldName(ELEMENT_KEYS), fc.oneof(json, elementStyle), { maxKeys: 4 })),
      shapes: fc.oneof(json, fc.array(shapeLike, { maxLength: 3 })),
      layout_order: fc.oneof(json, fc.array(fc.oneof(fc.constantFrom(...ELEMENT_KEYS), json), { maxLength: 5 })),
      lower_third: json,
      position: fc.oneof(json, fc.record({ x: fieldValue, y: fieldValue })),
    },
    { requiredKeys: [] },
  ),
);

/** A verse object with random fields (text included): the service's data unchecked. */
const verseLike = fc.record(
  { reference: json, text: fc.oneof(json, wordsText), canonical: json, chapter: json, verse: json, book: json },
  { requiredKeys: [] },
);
const highlightRanges = fc.oneof(
  json,
  fc.array(fc.oneof(json, fc.record({ start: fieldValue, end: fieldValue }, { requiredKeys: [] })), { maxLength: 5 }),
);
const channelId = fc.oneof(json, fc.constant(PAGE_CHANNEL));

type Fields = Record<string, fc.Arbitrary<unknown>>;
const framed = (type: string, fields: Fields) =>
  fc.record(fields, { requiredKeys: [] }).map((f) => JSON.stringify({ type, ...f }));

/** Frames a page may act on as it likes (new verses, clears, portions included). */
const fieldsOf: Record<(typeof MESSAGE_TYPES)[number], Fields> = {
  scripture: { verses: fc.oneof(json, fc.array(verseLike, { maxLength: 3 })), transcript: json, timestamp: json, detection_latency_ms: json, diag: json },
  suggestions: { candidates: fc.oneof(json, fc.array(verseLike, { maxLength: 3 })), trigger: json, transcript: json, diag: json },
  transcript: { text: json, timestamp: json },
  transcript_partial: { text: json },
  status: { status: json, message: json },
  error: { message: json, code: json },
  tts_audio: { audio_b64: json, sample_rate: json },
  display_clear: {},
  verse_highlight: { highlight: highlightRanges },
  display_verse_advance: { verse_index: fc.oneof(json, fc.integer({ min: -2, max: 3 })), verse_reference: json },
  display_banner: { text: json, background: json, scroll_speed: json, scroll_count: json },
  display_banner_clear: {},
  translation_change: { code: json, name: json, updated_verses: fc.oneof(json, fc.array(verseLike, { maxLength: 2 })) },
  voice_command: { command: json, phrase: json },
  theme: { theme: themeLike },
  channel_theme: { channel_id: channelId, theme: themeLike, send_background: json },
  channel_verse_part: { channel_id: channelId, part_index: json, part_count: json, text: fc.oneof(json, wordsText) },
  ndi_status: { running: json, sources: json, error: json },
  osc_event: { address: json, args: json },
  pong: { t: json },
};

/** Text that is not a message: broken JSON, JSON that is not an object, unknown types. */
const notAMessage = fc.oneof(
  fc.string(),
  notObject.map((v) => JSON.stringify(v)),
  fc.record({ type: fc.oneof(json, fc.string()).filter((t) => !(MESSAGE_TYPES as readonly unknown[]).includes(t)), data: json })
    .map((m) => JSON.stringify(m)),
);

/** Any frame at all: every message type with random fields, and non-messages. */
export const anyFrame: fc.Arbitrary<string> = fc.oneof(
  notAMessage,
  ...MESSAGE_TYPES.map((t) => framed(t, fieldsOf[t])),
);

/**
 * Frames that must not change which verse a display shows: the fields that would carry a new
 * verse, a clear or a portion are wrongly typed, or aimed at another channel; everything else
 * (themes, highlights, banners, other types) is random.
 */
export const junkFrame: fc.Arbitrary<string> = fc.oneof(
  notAMessage,
  framed('scripture', { verses: fc.oneof(notArray, nonObjectItems), transcript: json }),
  framed('translation_change', { code: json, name: json, updated_verses: fc.oneof(notArray, nonObjectItems) }),
  framed('channel_verse_part', {
    channel_id: json.filter((c) => c !== PAGE_CHANNEL),
    part_count: json,
    text: fc.oneof(json, wordsText),
  }),
  framed('channel_verse_part', { channel_id: fc.constant(PAGE_CHANNEL), part_count: fc.oneof(notObject.filter((v) => typeof v !== 'number'), fc.integer({ max: 0 })), text: json }),
  framed('display_verse_advance', { verse_index: fc.oneof(json, fc.constantFrom(0, 1, -1, 0.5, 1e21)), verse_reference: json }),
  ...MESSAGE_TYPES.filter((t) => !['scripture', 'translation_change', 'channel_verse_part', 'display_verse_advance', 'display_clear'].includes(t))
    .map((t) => framed(t, fieldsOf[t])),
);

/** A stored list of themes: theme records among items that are not objects. */
export const themeListLike = fc.array(fc.oneof(themeLike, notObject), { maxLength: 5 });
