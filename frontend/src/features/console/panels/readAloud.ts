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

/** The capture's ducking gain: made by the capture through `factory`, moved by duck/unduck. */
export class MicDucker {
  private ctx: AudioContext | null = null;
  private node: GainNode | null = null;

  readonly factory = (ctx: AudioContext): AudioNode => {
    this.ctx = ctx;
    this.node = ctx.createGain();
    this.node.gain.value = 1;
    return this.node;
  };

  duck(): void {
    this.rampTo(DUCK_LEVEL);
  }

  unduck(): void {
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

  constructor(
    private readonly hooks: PlaybackHooks,
    private readonly synth: SpeechSynthesis | null = typeof window !== 'undefined' && 'speechSynthesis' in window ? window.speechSynthesis : null,
  ) {}

  speak(text: string, voiceUri?: string | null): void {
    const synth = this.synth;
    if (!synth || typeof SpeechSynthesisUtterance === 'undefined') return;
    // The utterance being replaced must not end the new one's playback when it is cut off.
    if (this.current) this.current.onstart = this.current.onend = this.current.onerror = null;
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
      if (this.current === u) this.current = null;
      this.hooks.end();
    };
    synth.speak(u);
  }

  cancel(): void {
    if (this.current) this.current.onstart = this.current.onend = this.current.onerror = null;
    this.current = null;
    this.synth?.cancel();
  }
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
    this.hooks.start();
    console.info('Server TTS started - ducking mic');
    let buffer: AudioBuffer;
    try {
      buffer = await ctx.decodeAudioData(bytes);
    } catch (err) {
      console.error('Failed to decode TTS audio:', err);
      this.hooks.end();
      return;
    }
    if (generation !== this.generation) return;
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(ctx.destination);
    source.onended = () => {
      if (this.source === source) this.source = null;
      console.info('Server TTS ended - restoring mic');
      this.hooks.end();
    };
    this.source = source;
    source.start();
  }

  cancel(): void {
    this.generation++;
    this.stopSource();
  }

  private stopSource(): void {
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
