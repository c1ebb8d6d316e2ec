import { describe, expect, it, vi } from 'vitest';
import type { ScriptureVerse } from '@/lib/scripture';
import { passagePosition } from './PassageIndicator';
import { BrowserSpeaker, MicDucker, ServiceAudioPlayer, readAloudText } from './readAloud';

const v = (verse: number, text: string): ScriptureVerse => ({ reference: `Romans 8:${verse}`, canonical: `ROM:8:${verse}`, book: 'Romans', chapter: 8, verse, text });

describe('spoken text', () => {
  it.each([
    [[], ''],
    [[v(28, 'And we know.')], 'Romans, chapter 8, verse 28. And we know.'],
    [[v(28, 'And we know.'), v(29, 'For whom.')], 'Romans, chapter 8, verses 28 to 29. And we know. For whom.'],
  ])('%#', (verses, expected) => expect(readAloudText(verses)).toBe(expected));
});

function fakeGainContext() {
  const calls: string[] = [];
  const gain = {
    value: 1,
    cancelScheduledValues: (t: number) => calls.push(`cancel@${t}`),
    setValueAtTime: (val: number, t: number) => calls.push(`hold ${val}@${t}`),
    linearRampToValueAtTime: (val: number, t: number) => calls.push(`ramp ${val}@${t}`),
  };
  const ctx = { currentTime: 2, state: 'running', createGain: () => ({ gain }) } as unknown as AudioContext;
  return { ctx, calls };
}

describe('microphone ducking', () => {
  it('ramps to 0.1 and back to 1 over 150 ms from the held value', () => {
    const d = new MicDucker();
    d.duck(); // no capture yet: nothing to move
    const { ctx, calls } = fakeGainContext();
    d.factory(ctx);
    d.duck();
    d.unduck();
    expect(calls).toEqual(['cancel@2', 'hold 1@2', 'ramp 0.1@2.15', 'cancel@2', 'hold 1@2', 'ramp 1@2.15']);
  });
});

class FakeUtterance {
  rate = 1;
  voice: unknown = null;
  onstart: (() => void) | null = null;
  onend: (() => void) | null = null;
  onerror: (() => void) | null = null;
  constructor(readonly text: string) {}
}

describe('browser voice', () => {
  it('pauses for the utterance and resumes once, even when a newer one cuts it off', () => {
    vi.stubGlobal('SpeechSynthesisUtterance', FakeUtterance);
    const spoken: FakeUtterance[] = [];
    const synth = { cancel: vi.fn(), speak: (u: FakeUtterance) => spoken.push(u), getVoices: () => [{ voiceURI: 'v2' }] } as unknown as SpeechSynthesis;
    const hooks = { start: vi.fn(), end: vi.fn() };
    const s = new BrowserSpeaker(hooks, synth);
    s.speak('one', 'v2');
    expect(spoken[0].rate).toBe(0.95);
    expect(spoken[0].voice).toEqual({ voiceURI: 'v2' });
    const first = spoken[0];
    s.speak('two', 'missing');
    expect(spoken[1].voice).toBeNull();
    first.onend?.(); // the cut-off utterance's end, detached
    expect(hooks.end).not.toHaveBeenCalled();
    spoken[1].onend?.();
    expect(hooks.end).toHaveBeenCalledTimes(1);
    vi.unstubAllGlobals();
  });

  it('reads nothing without speech synthesis', () => {
    const hooks = { start: vi.fn(), end: vi.fn() };
    new BrowserSpeaker(hooks, null).speak('x');
    expect(hooks.start).not.toHaveBeenCalled();
  });
});

describe('service audio', () => {
  function fakeAudio(decode: () => Promise<AudioBuffer>) {
    const sources: Array<{ onended: (() => void) | null; stop: () => void; start: () => void; connect: () => void; buffer: unknown }> = [];
    const ctx = {
      state: 'running',
      destination: {},
      decodeAudioData: decode,
      createBufferSource: () => {
        const s = { onended: null as (() => void) | null, buffer: null as unknown, connect: () => {}, start: () => {}, stop: vi.fn() };
        sources.push(s);
        return s;
      },
    } as unknown as AudioContext;
    return { ctx, sources };
  }

  it('a clip that cannot be decoded still ends playback', async () => {
    const { ctx } = fakeAudio(() => Promise.reject(new Error('bad')));
    const hooks = { start: vi.fn(), end: vi.fn() };
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await new ServiceAudioPlayer(hooks, () => ctx).playAudioB64(btoa('junk'), 24000);
    expect(hooks.start).toHaveBeenCalledTimes(1);
    expect(hooks.end).toHaveBeenCalledTimes(1);
  });

  it('a new clip stops the old one without counting it as ended', async () => {
    const { ctx, sources } = fakeAudio(() => Promise.resolve({} as AudioBuffer));
    const hooks = { start: vi.fn(), end: vi.fn() };
    vi.spyOn(console, 'info').mockImplementation(() => {});
    const p = new ServiceAudioPlayer(hooks, () => ctx);
    await p.playAudioB64(btoa('a'), 24000);
    await p.playAudioB64(btoa('b'), 24000);
    expect(sources[0].stop).toHaveBeenCalled();
    expect(sources[0].onended).toBeNull();
    sources[1].onended?.();
    expect(hooks.end).toHaveBeenCalledTimes(1);
  });
});

describe('passage position', () => {
  it.each([
    [5, { position: 3, count: 5 }],
    [1, { position: 1, count: 5 }],
    [9, { position: 5, count: 5 }],
    [null, null],
  ])('verse %j of 3–7', (verse, expected) => expect(passagePosition({ bookName: 'Romans', bookCode: 'ROM', chapter: 8, start: 3, end: 7 }, verse)).toEqual(expected));
});
