import { beforeEach, describe, expect, it, vi } from 'vitest';
import { dispatchMessage, type SocketHandlers } from './messages';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

describe('named handlers', () => {
  const verse = { reference: 'John 3:16', canonical: 'JHN:3:16', book: 'John', chapter: 3, verse: 16, text: 'For God…' };
  const diag = { decision: 'broadcast', reason: 'direct' };
  it.each<[string, object, keyof SocketHandlers, unknown[]]>([
    ['scripture', { type: 'scripture', verses: [verse], transcript: 't', timestamp: 5, detection_latency_ms: 9 }, 'onScripture', [[verse], 't', 5, 9]],
    ['suggestions', { type: 'suggestions', candidates: [verse], trigger: 'x', transcript: 't' }, 'onSuggestions', [[verse], 'x', 't']],
    ['transcript', { type: 'transcript', text: 'hi', timestamp: 1 }, 'onTranscript', ['hi', 1]],
    ['partial', { type: 'transcript_partial', text: 'h' }, 'onTranscriptPartial', ['h']],
    ['status', { type: 'status', status: 'ready', message: 'm' }, 'onStatus', ['ready', 'm']],
    ['error', { type: 'error', message: 'lost', code: 'TRANSPORT_INTERRUPTED' }, 'onError', ['lost', 'TRANSPORT_INTERRUPTED']],
    ['tts', { type: 'tts_audio', audio_b64: 'AA==', sample_rate: 22050 }, 'onTTSAudio', ['AA==', 22050]],
    ['clear', { type: 'display_clear' }, 'onDisplayClear', []],
    ['highlight', { type: 'verse_highlight', highlight: [{ start: 0, end: 2 }] }, 'onVerseHighlight', [[{ start: 0, end: 2 }]]],
    ['advance', { type: 'display_verse_advance', verse_index: 1, verse_reference: 'r' }, 'onDisplayVerseAdvance', [1, 'r']],
    ['banner clear', { type: 'display_banner_clear' }, 'onDisplayBannerClear', []],
    ['theme', { type: 'theme', theme: { id: 'a' } }, 'onTheme', [{ id: 'a' }]],
    ['theme absent', { type: 'theme' }, 'onTheme', [null]],
    ['channel theme', { type: 'channel_theme', channel_id: 'c', theme: null, send_background: false }, 'onChannelTheme', ['c', null, false]],
    ['verse part', { type: 'channel_verse_part', channel_id: 'c', part_index: 0, part_count: 2 }, 'onChannelVersePart', ['c', 0, 2, '']],
  ])('%s', (_n, msg, handler, args) => {
    const fn = vi.fn();
    dispatchMessage(JSON.stringify(msg), { [handler]: fn });
    expect(fn).toHaveBeenCalledWith(...args);
  });

  it.each([
    ['banner', { type: 'display_banner', text: 'x', background: '#f00', scroll_speed: 60, scroll_count: 1 }, 'onDisplayBanner'],
    ['translation', { type: 'translation_change', code: 'esv', updated_verses: [] }, 'onTranslationChange'],
    ['voice command', { type: 'voice_command', command: 'next_verse', phrase: 'next' }, 'onVoiceCommand'],
    ['ndi', { type: 'ndi_status', x: 1 }, 'onNDIStatus'],
    ['osc', { type: 'osc_event', x: 1 }, 'onOSCEvent'],
  ] as const)('%s passes the whole message', (_n, msg, handler) => {
    const fn = vi.fn();
    dispatchMessage(JSON.stringify(msg), { [handler]: fn });
    expect(fn).toHaveBeenCalledWith(msg);
  });

  it('diag follows scripture and suggestions when present', () => {
    const order: string[] = [];
    const h: SocketHandlers = { onScripture: () => order.push('s'), onSuggestions: () => order.push('g'), onDiag: (d) => order.push(d.decision!) };
    dispatchMessage(JSON.stringify({ type: 'scripture', verses: [], diag }), h);
    dispatchMessage(JSON.stringify({ type: 'suggestions', candidates: [] }), h);
    expect(order).toEqual(['s', 'broadcast', 'g']);
  });
});

describe('whole messages', () => {
  it('reach onMessage checked, after their named handler; frames dropped at the door reach nobody', () => {
    const seen: unknown[] = [];
    const h: SocketHandlers = { onDisplayClear: () => seen.push('named'), onMessage: (m) => seen.push(m) };
    dispatchMessage(JSON.stringify({ type: 'display_clear', extra: 1 }), h);
    dispatchMessage(JSON.stringify({ type: 'display_verse_advance', verse_index: 2, verse_reference: 7 }), h);
    dispatchMessage(JSON.stringify({ type: 'ndi_status', running: true }), h);
    dispatchMessage(JSON.stringify({ type: 'display_verse_advance', verse_index: 'x' }), h);
    dispatchMessage(JSON.stringify({ type: 'mystery' }), h);
    dispatchMessage('not json', h);
    expect(seen).toEqual([
      'named',
      { type: 'display_clear' },
      { type: 'display_verse_advance', verseIndex: 2, verseReference: '' },
      { type: 'ndi_status', message: { type: 'ndi_status', running: true } },
    ]);
  });
});
