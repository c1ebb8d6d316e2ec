import { beforeEach, describe, expect, it, vi } from 'vitest';
import { dispatchMessage, type SocketHandlers } from './messages';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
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
