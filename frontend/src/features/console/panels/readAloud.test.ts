import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ScriptureVerse } from '@/lib/scripture';
import { passagePosition } from './PassageIndicator';
import { BrowserSpeaker, CLIP_DECODE_LIMIT_MS, CLIP_SLACK_MS, MicDucker, PlaybackGate, ServiceAudioPlayer, readAloudText, speechTimeLimitMs } from './readAloud';

const v = (verse: number, text: string): ScriptureVerse => ({ reference: `Romans 8:${verse}`, canonical: `ROM:8:${verse}`, book: 'Romans', chapter: 8, verse, text });

describe('spoken text', () => {
  it.each([
    [[], ''],
    [[v(28, 'And we know.')], 'Romans, chapter 8, verse 28. And we know.'],
    [[v(28, 'And we know.'), v(29, 'For whom.')], 'Romans, chapter 8, verses 28 to 29. And we know. For whom.'],
  ])('%#', (verses, expected) => expect(readAloudText(verses)).toBe(expected));

  it.each([
    [12, 13000],
    [600, 405000],
    [3000, 2005000],
  ])('the browser voice may take for %i words, however long the passage, %i ms', (words, ms) => {
    expect(speechTimeLimitMs('word '.repeat(words), 1)).toBe(ms);
  });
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
    const { ctx, calls } = fakeGainContext();
    d.factory(ctx);
    d.duck();
    d.unduck();
    expect(calls).toEqual(['cancel@2', 'hold 1@2', 'ramp 0.1@2.15', 'cancel@2', 'hold 1@2', 'ramp 1@2.15']);
  });

  it('a capture made while ducked starts turned down', () => {
    const d = new MicDucker();
    d.duck(); // no capture yet: nothing to move, but remembered
    const node = d.factory(fakeGainContext().ctx) as GainNode;
    expect(node.gain.value).toBe(0.1);
    d.unduck();
    expect((d.factory(fakeGainContext().ctx) as GainNode).gain.value).toBe(1);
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

describe('the microphone always comes back', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  /** Both players on one gate over fakes that never report an end on their own. */
  function rig(decode: () => Promise<AudioBuffer> = () => Promise.resolve({ duration: 4 } as AudioBuffer)) {
    vi.useFakeTimers();
    vi.stubGlobal('SpeechSynthesisUtterance', FakeUtterance);
    vi.spyOn(console, 'info').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const paused: boolean[] = [];
    const gate = new PlaybackGate((p) => paused.push(p));
    const spoken: FakeUtterance[] = [];
    const synth = { cancel: vi.fn(), speak: (u: FakeUtterance) => spoken.push(u), getVoices: () => [] } as unknown as SpeechSynthesis;
    const sources: { onended: (() => void) | null; stop: ReturnType<typeof vi.fn> }[] = [];
    const ctx = {
      state: 'running',
      destination: {},
      decodeAudioData: decode,
      createBufferSource: () => {
        const src = { onended: null, buffer: null, connect: () => {}, start: () => {}, stop: vi.fn() };
        sources.push(src);
        return src;
      },
    } as unknown as AudioContext;
    const speaker = new BrowserSpeaker(gate.hooks('speech'), synth);
    const player = new ServiceAudioPlayer(gate.hooks('clip'), () => ctx);
    return { gate, paused, speaker, player, spoken, synth, sources };
  }

  it('speech that never reports its end is stopped after the time its text can take', async () => {
    const r = rig();
    const text = 'word '.repeat(30);
    r.speaker.speak(text);
    await vi.advanceTimersByTimeAsync(speechTimeLimitMs(text, 0.95) - 1);
    expect(r.paused).toEqual([true]);
    await vi.advanceTimersByTimeAsync(1);
    expect(r.paused).toEqual([true, false]);
    expect(r.synth.cancel).toHaveBeenCalledTimes(2); // before speaking, and at the limit
    r.spoken[0].onend?.(); // a late end changes nothing
    expect(r.paused).toEqual([true, false]);
  });

  it.each([
    ['a clip that never reports its end is stopped after its length', () => Promise.resolve({ duration: 4 } as AudioBuffer), 4000 + CLIP_SLACK_MS, true],
    ['a clip whose decoding never answers is dropped', () => new Promise<AudioBuffer>(() => {}), CLIP_DECODE_LIMIT_MS, false],
  ])('%s', async (_n, decode, limit, stopped) => {
    const r = rig(decode);
    void r.player.playAudioB64(btoa('x'), 24000);
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(r.paused).toEqual([true]);
    await vi.advanceTimersByTimeAsync(1);
    expect(r.paused).toEqual([true, false]);
    expect(r.sources[0]?.stop.mock.calls.length ?? 0).toBe(stopped ? 1 : 0);
  });

  it('each player keeps its own pause: speech ending while a clip plays keeps the microphone paused', async () => {
    const r = rig();
    r.speaker.speak('one');
    await r.player.playAudioB64(btoa('x'), 24000);
    r.spoken[0].onend?.();
    expect(r.paused).toEqual([true]);
    r.sources[0].onended?.();
    expect(r.paused).toEqual([true, false]);
  });

  it('cancelling a player that plays gives the microphone back; cancelling an idle one does nothing', async () => {
    const r = rig();
    r.speaker.cancel();
    r.player.cancel();
    expect(r.paused).toEqual([]);
    r.speaker.speak('one');
    await r.player.playAudioB64(btoa('x'), 24000);
    r.speaker.cancel();
    expect(r.gate.playing).toBe(true);
    r.player.cancel();
    expect(r.paused).toEqual([true, false]);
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
