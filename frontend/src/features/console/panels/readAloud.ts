// Reading the verse on air aloud: the spoken text, the browser voice, the service's audio clips,
// and the gain that turns the microphone down while anything plays.
import type { ScriptureVerse } from '@/lib/scripture';

/** "<book>, chapter <c>, verse <v>. <text>", or "verses <first> to <last>" with all texts. */
export function readAloudText(verses: readonly ScriptureVerse[]): string {
  if (verses.length === 0) return '';
  const first = verses[0];
  if (verses.length === 1) return `${first.book}, chapter ${first.chapter}, verse ${first.verse}. ${first.text}`;
  const last = verses[verses.length - 1];
  return `${first.book}, chapter ${first.chapter}, verses ${first.verse} to ${last.verse}. ${verses.map((v) => v.text).join(' ')}`;
}

const DUCK_LEVEL = 0.1;
const RAMP_S = 0.15;

/** Slower than any voice reads, so the limit only ends speech that never reports its end. */
const SLOWEST_WORDS_PER_SECOND = 1.5;
const SPEECH_SLACK_MS = 5000;
/** A clip plays for its own length; past it plus this, it is taken as ended. */
export const CLIP_SLACK_MS = 3000;
/** A clip whose decoding takes longer than this is dropped. */
export const CLIP_DECODE_LIMIT_MS = 10000;

/** How long the browser voice may take for a text before it is stopped and the microphone given back. */
export function speechTimeLimitMs(text: string, rate = 1): number {
  const words = text.split(/\s+/).filter(Boolean).length;
  return Math.round((words / (SLOWEST_WORDS_PER_SECOND * rate)) * 1000) + SPEECH_SLACK_MS;
}

/**
 * Who is playing: each player starts and ends its own playback; the microphone is paused while
 * any of them plays and given back when the last one ends.
 */
export class PlaybackGate {
  private readonly active = new Set<string>();

  constructor(private readonly onChange: (playing: boolean) => void) {}

  get playing(): boolean {
    return this.active.size > 0;
  }

  hooks(player: string): PlaybackHooks {
    return { start: () => this.mark(player, true), end: () => this.mark(player, false) };
  }

  private mark(player: string, on: boolean): void {
    const was = this.playing;
    if (on) this.active.add(player);
    else this.active.delete(player);
    if (this.playing !== was) this.onChange(this.playing);
  }
}

/** The capture's ducking gain: made by the capture through `factory`, moved by duck/unduck. */
export class MicDucker {
  private ctx: AudioContext | null = null;
  private node: GainNode | null = null;
  private ducked = false;

  readonly factory = (ctx: AudioContext): AudioNode => {
    this.ctx = ctx;
    this.node = ctx.createGain();
    // A capture that starts while something plays starts turned down.
    this.node.gain.value = this.ducked ? DUCK_LEVEL : 1;
    return this.node;
  };

  duck(): void {
    this.ducked = true;
    this.rampTo(DUCK_LEVEL);
  }

  unduck(): void {
    this.ducked = false;
    this.rampTo(1);
  }

  private rampTo(value: number): void {
    const { ctx, node } = this;
    if (!ctx || !node || ctx.state === 'closed') return;
    const now = ctx.currentTime;
    const gain = node.gain;
    gain.cancelScheduledValues(now);
    gain.setValueAtTime(gain.value, now);
    gain.linearRampToValueAtTime(value, now + RAMP_S);
  }
}

export interface PlaybackHooks {
  start: () => void;
  end: () => void;
}

/** The browser's own voice (Web Speech API). */
export class BrowserSpeaker {
  private current: SpeechSynthesisUtterance | null = null;
  private limit: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly hooks: PlaybackHooks,
    private readonly synth: SpeechSynthesis | null = typeof window !== 'undefined' && 'speechSynthesis' in window ? window.speechSynthesis : null,
  ) {}

  speak(text: string, voiceUri?: string | null): void {
    const synth = this.synth;
    if (!synth || typeof SpeechSynthesisUtterance === 'undefined') return;
    // The utterance being replaced must not end the new one's playback when it is cut off.
    if (this.current) this.current.onstart = this.current.onend = this.current.onerror = null;
    this.clearLimit();
    synth.cancel();
    const u = new SpeechSynthesisUtterance(text);
    this.current = u;
    u.rate = 0.95;
    if (voiceUri) {
      const voice = synth.getVoices().find((v) => v.voiceURI === voiceUri);
      if (voice) u.voice = voice;
    }
    this.hooks.start();
    u.onstart = () => this.hooks.start();
    u.onend = u.onerror = () => {
      if (this.current !== u) return;
      this.current = null;
      this.clearLimit();
      this.hooks.end();
    };
    // Some voices never report their end: past the time the text can take, stop the speech (or the
    // microphone would hear the verse) and give the microphone back.
    this.limit = setTimeout(() => {
      this.limit = null;
      if (this.current !== u) return;
      console.warn('Read-aloud speech did not end in time; stopping it.');
      this.cancel();
    }, speechTimeLimitMs(text, u.rate));
    synth.speak(u);
  }

  /** Stops the speech; ends its playback when one was going. */
  cancel(): void {
    const was = this.current;
    if (was) was.onstart = was.onend = was.onerror = null;
    this.current = null;
    this.clearLimit();
    this.synth?.cancel();
    if (was) this.hooks.end();
  }

  private clearLimit(): void {
    if (this.limit !== null) clearTimeout(this.limit);
    this.limit = null;
  }
}

function withTimeLimit<T>(work: Promise<T>, ms: number): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no answer within ${ms} ms`)), ms);
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (err: unknown) => {
        clearTimeout(timer);
        reject(err instanceof Error ? err : new Error(String(err)));
      },
    );
  });
}

function decodeBase64(b64: string): ArrayBuffer {
  const bin = atob(b64);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes.buffer;
}

/** Spoken audio the service sends as base64 files, played once each on Web Audio. */
export class ServiceAudioPlayer {
  private ctx: AudioContext | null = null;
  private source: AudioBufferSourceNode | null = null;
  /** Bumped by every new clip and every cancel, so a clip still decoding knows it was replaced. */
  private generation = 0;
  /** True from a clip's start until it ends, fails or is cancelled. */
  private active = false;
  private limit: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly hooks: PlaybackHooks,
    private readonly makeContext: () => AudioContext = () => new AudioContext(),
  ) {}

  async playAudioB64(b64: string, _sampleRate?: number): Promise<void> {
    this.stopSource();
    const generation = ++this.generation;
    let ctx: AudioContext;
    try {
      if (!this.ctx || this.ctx.state === 'closed') this.ctx = this.makeContext();
      ctx = this.ctx;
    } catch (err) {
      console.error('Failed to decode TTS audio:', err);
      return;
    }
    if (ctx.state === 'suspended') void ctx.resume().catch(() => {});
    let bytes: ArrayBuffer;
    try {
      bytes = decodeBase64(b64);
    } catch (err) {
      console.error('Failed to decode TTS audio:', err);
      return;
    }
    this.active = true;
    this.hooks.start();
    console.info('Server TTS started - ducking mic');
    let buffer: AudioBuffer;
    try {
      buffer = await withTimeLimit(ctx.decodeAudioData(bytes), CLIP_DECODE_LIMIT_MS);
    } catch (err) {
      console.error('Failed to decode TTS audio:', err);
      if (generation === this.generation) this.finish();
      return;
    }
    if (generation !== this.generation) return;
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(ctx.destination);
    source.onended = () => {
      if (this.source === source) this.source = null;
      console.info('Server TTS ended - restoring mic');
      this.finish();
    };
    this.source = source;
    source.start();
    // A clip that never reports its end (a context that never runs) is stopped after its length.
    const seconds = Number.isFinite(buffer.duration) ? buffer.duration : 0;
    this.limit = setTimeout(() => {
      this.limit = null;
      if (this.source !== source) return;
      console.warn('Read-aloud clip did not end in time; stopping it.');
      this.stopSource();
      this.finish();
    }, seconds * 1000 + CLIP_SLACK_MS);
  }

  /** Stops the clip; ends its playback when one was going. */
  cancel(): void {
    this.generation++;
    this.stopSource();
    if (this.active) this.finish();
  }

  private finish(): void {
    this.active = false;
    this.hooks.end();
  }

  private stopSource(): void {
    if (this.limit !== null) clearTimeout(this.limit);
    this.limit = null;
    const source = this.source;
    if (!source) return;
    this.source = null;
    source.onended = null;
    try {
      source.stop();
    } catch {
      // never started or already stopped
    }
  }
}
