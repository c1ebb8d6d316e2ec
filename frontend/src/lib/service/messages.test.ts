import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ScriptureVerse } from '../scripture';
import { parseMessage, type ServiceMessage } from './messages';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

const parse = (msg: object) => parseMessage(JSON.stringify(msg));
const verse = { reference: 'John 3:16', canonical: 'JHN:3:16', book: 'John', chapter: 3, verse: 16, text: 'For God…' };
const noText = { ...verse, text: '' };
const scripture = (verses: object[], transcript = '', timestamp = 0, detectionLatencyMs = 0): ServiceMessage =>
  ({ type: 'scripture', verses: verses as ScriptureVerse[], transcript, timestamp, detectionLatencyMs, diag: null });
const suggestions = (candidates: object[]): ServiceMessage =>
  ({ type: 'suggestions', candidates: candidates as ScriptureVerse[], trigger: '', transcript: '', diag: null });

describe('messages checked where they enter', () => {
  it.each<[string, object]>([
    ['scripture without a verse list', { type: 'scripture', verses: 'John 3:16' }],
    ['suggestions without candidates', { type: 'suggestions', transcript: 't' }],
    ['transcript with a numeric text', { type: 'transcript', text: 5, timestamp: 1 }],
    ['partial without text', { type: 'transcript_partial' }],
    ['status without a status', { type: 'status', message: 'm' }],
    ['read-aloud audio without audio', { type: 'tts_audio', sample_rate: 22050 }],
    ['advance with a text index', { type: 'display_verse_advance', verse_index: '1' }],
    ['advance with a negative index', { type: 'display_verse_advance', verse_index: -1 }],
    ['banner without text', { type: 'display_banner', background: '#f00', scroll_speed: 60, scroll_count: 1 }],
    ['voice command without a command', { type: 'voice_command', phrase: 'next' }],
    ['verse part without a count', { type: 'channel_verse_part', channel_id: 'c', part_index: 0 }],
  ])('%s is dropped with a log line', (_n, msg) => {
    expect(parse(msg)).toBeNull();
    expect(console.warn).toHaveBeenCalledWith('Dropped a malformed WebSocket message:', expect.stringContaining(String((msg as { type: string }).type)));
  });

  it.each<[string, object, ServiceMessage]>([
    // A verse the screens must follow even without its text: it shows as unavailable.
    ['a live verse with a numeric text keeps its place with no text', { type: 'scripture', verses: [verse, { ...verse, text: 42 }], transcript: 't', timestamp: 5, detection_latency_ms: 9 }, scripture([verse, noText], 't', 5, 9)],
    ['a live verse with a null or missing text', { type: 'scripture', verses: [{ ...verse, text: null }, { ...verse, text: undefined }] }, scripture([noText, noText])],
    // A verse is known by its canonical and shown by its reference: without either it is no verse.
    ['live records without a reference or canonical are left out', { type: 'scripture', verses: [{ reference: { bad: 1 }, text: 42 }, { ...verse, canonical: '' }, { ...verse, reference: null }, 7, null, verse] }, scripture([verse])],
    ['suggestions without a canonical are left out', { type: 'suggestions', candidates: [{ ...verse, canonical: undefined }] }, suggestions([])],
    // The verses of a translation change go on screen even when it names no translation.
    ['translation change without a text code keeps its verses', { type: 'translation_change', code: 7, name: 'ESV', updated_verses: [verse] }, { type: 'translation_change', message: { type: 'translation_change', name: 'ESV', updated_verses: [verse] as ScriptureVerse[] } }],
    ['translation change whose verses lack text', { type: 'translation_change', code: 'esv', updated_verses: [{ ...verse, text: null }] }, { type: 'translation_change', message: { type: 'translation_change', code: 'esv', updated_verses: [noText] as ScriptureVerse[] } }],
    ['scripture with mistyped optional fields', { type: 'scripture', verses: [], transcript: null, timestamp: 'now', detection_latency_ms: {} }, scripture([])],
    ['verse optional fields of the wrong type are left out', { type: 'suggestions', candidates: [{ ...verse, confidence: 'high', featured: 1, match_kind: 3 }] }, suggestions([verse])],
    ['a verse without numbers takes them from its canonical', { type: 'suggestions', candidates: [{ reference: 'John 3:16', canonical: 'JHN:3:16', book: 'John', text: 'For God…' }] }, suggestions([verse])],
    ['status with a mistyped message', { type: 'status', status: 'ready', message: 4 }, { type: 'status', status: 'ready', message: '' }],
    ['error with a mistyped message and code', { type: 'error', message: { x: 1 }, code: 5 }, { type: 'error', message: '', code: undefined }],
    ['translation change with bad updated verses', { type: 'translation_change', code: 'esv', name: 9, updated_verses: 'all' }, { type: 'translation_change', message: { type: 'translation_change', code: 'esv' } }],
    // Ranges in either order and below 0 are put right where they are drawn, against the text.
    ['highlight ranges reversed, negative, or not ranges', { type: 'verse_highlight', highlight: [{ start: 0, end: 2 }, { start: 'a', end: 3 }, null, { start: 10, end: 6 }, { start: -4, end: 1 }, { start: 1.5, end: 3 }] }, { type: 'verse_highlight', highlight: [{ start: 0, end: 2 }, { start: 10, end: 6 }, { start: -4, end: 1 }] }],
    ['highlight that is no list is no emphasis', { type: 'verse_highlight', highlight: 'all' }, { type: 'verse_highlight', highlight: [] }],
    ['channel theme with a mistyped background flag', { type: 'channel_theme', channel_id: 'c', theme: 'dark', send_background: 'yes' }, { type: 'channel_theme', channelId: 'c', theme: null, sendBackground: undefined }],
    // A count of 0 or less ends the portions, whatever the index says.
    ['verse part with a negative count', { type: 'channel_verse_part', channel_id: 'c', part_index: 3, part_count: -1 }, { type: 'channel_verse_part', channelId: 'c', partIndex: 3, partCount: -1, text: '' }],
    ['verse part ending portions without an index', { type: 'channel_verse_part', channel_id: 'c', part_index: 'x', part_count: 0, text: 5 }, { type: 'channel_verse_part', channelId: 'c', partIndex: null, partCount: 0, text: '' }],
    // Portions on the display go by their text; which one it is matters to the console only.
    ['verse part with portions but no index', { type: 'channel_verse_part', channel_id: 'c', part_count: 2, text: 'p' }, { type: 'channel_verse_part', channelId: 'c', partIndex: null, partCount: 2, text: 'p' }],
    ['verse part with a fractional count', { type: 'channel_verse_part', channel_id: 'c', part_index: 0, part_count: 1.5 }, { type: 'channel_verse_part', channelId: 'c', partIndex: 0, partCount: 1.5, text: '' }],
    // A banner is shown for its text: a count that is no number stands it still.
    ['banner with mistyped speed, count and background', { type: 'display_banner', text: 'x', background: 4, scroll_speed: 'fast', scroll_count: null }, { type: 'display_banner', banner: { type: 'display_banner', text: 'x', background: '', scroll_speed: 0, scroll_count: 0 } }],
  ])('%s', (_n, msg, parsed) => {
    expect(parse(msg)).toEqual(parsed);
  });

  it('channel messages without a channel id are meant for nobody', () => {
    expect(parse({ type: 'channel_theme', theme: {} })).toBeNull();
    expect(parse({ type: 'channel_verse_part', part_count: 1 })).toBeNull();
  });
});
