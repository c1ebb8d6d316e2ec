import { describe, expect, it } from 'vitest';
import { chooseEngine, silenceStep } from './session';

describe('session rules', () => {
  it.each([
    ['keeps an installed current engine', [{ id: 'a', engine_installed: true }], 'a', 'a', false],
    ['else the first ready and installed', [{ id: 'a' }, { id: 'b', ready: true, engine_installed: true }], 'a', 'b', true],
    ['else deepgram streaming', [{ id: 'x', is_default: true }, { id: 'deepgram_streaming' }], null, 'deepgram_streaming', false],
    ['else the default', [{ id: 'x' }, { id: 'y', is_default: true }], null, 'y', false],
    ['else the first', [{ id: 'x' }], null, 'x', false],
    ['else none', [], null, null, false],
  ])('engine choice: %s', (_n, list, current, engine, clear) => expect(chooseEngine(list, current)).toEqual({ engine, clearStored: clear }));

  it.each([
    [3, 159_999, false, 'none'],
    [3, 160_000, false, 'warn'],
    [3, 170_000, true, 'none'],
    [3, 180_000, true, 'stop'],
    [0, 60_000, true, 'stop'],
    [45, 1_799_999, true, 'none'],
  ])('silence of %i min: after %i ms (warned %s) → %s', (minutes, silent, warned, kind) => {
    expect(silenceStep({ limitMinutes: minutes, silentSince: 0, now: silent, speaking: false, rms: 0, warned }).kind).toBe(kind);
  });

  it('speech or a level at the threshold resets the clock; texts name the minutes and seconds', () => {
    expect(silenceStep({ limitMinutes: 3, silentSince: 0, now: 10 ** 6, speaking: false, rms: 0.01, warned: false }).kind).toBe('reset');
    expect(silenceStep({ limitMinutes: 3, silentSince: 0, now: 160_000, speaking: false, rms: 0, warned: false })).toEqual({
      kind: 'warn',
      text: 'No audio detected — auto-stopping in 20s. Resume speaking to keep listening.',
    });
    expect(silenceStep({ limitMinutes: 1, silentSince: 0, now: 60_000, speaking: false, rms: 0, warned: true })).toEqual({
      kind: 'stop',
      text: 'Listening stopped — no audio for 1 minute.',
    });
  });
});
