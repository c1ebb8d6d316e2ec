export interface VoiceChunkerOptions {
  /** Cut chunks only around detected speech (true) or send every buffer (false). */
  vad: boolean;
  rmsThreshold?: number;
  voicedTrigger?: number;
  silentRelease?: number;
  prerollFrames?: number;
}

export function rmsLevel(samples: Float32Array): number {
  if (samples.length === 0) return 0;
  let sum = 0;
  for (let i = 0; i < samples.length; i++) sum += samples[i] * samples[i];
  return Math.sqrt(sum / samples.length);
}

/**
 * Voice-activity detection and chunk assembly over the capture buffers. Pure: the audio
 * graph feeds `push` and the chunk timer calls `take`; neither touches the platform.
 */
export class VoiceChunker {
  private readonly vad: boolean;
  private readonly threshold: number;
  private readonly trigger: number;
  private readonly release: number;
  private readonly preroll: number;

  private pending: Float32Array[] = [];
  private ring: Float32Array[] = [];
  private voicedRun = 0;
  private silentRun = 0;
  speaking = false;

  constructor(o: VoiceChunkerOptions) {
    this.vad = o.vad;
    this.threshold = o.rmsThreshold ?? 0.01;
    this.trigger = o.voicedTrigger ?? 3;
    this.release = o.silentRelease ?? 10;
    this.preroll = o.prerollFrames ?? 4;
  }

  /** Takes one capture buffer (copied); gives its RMS level. */
  push(input: Float32Array): number {
    const buf = new Float32Array(input);
    const level = rmsLevel(buf);
    const voiced = level >= this.threshold;

    if (!this.vad) {
      this.speaking = voiced;
      this.pending.push(buf);
      return level;
    }

    this.ring.push(buf);
    while (this.ring.length > this.preroll) this.ring.shift();
    if (voiced) {
      this.voicedRun++;
      this.silentRun = 0;
    } else {
      this.silentRun++;
      this.voicedRun = 0;
    }

    if (!this.speaking) {
      if (this.voicedRun >= this.trigger) {
        this.speaking = true;
        this.pending.push(...this.ring);
        this.ring = [];
      }
    } else if (this.silentRun >= this.release) {
      this.speaking = false;
      this.voicedRun = 0;
    } else {
      this.pending.push(buf);
    }
    return level;
  }

  /** The chunk timer: the pending audio joined in order, or null when there is none. */
  take(paused = false): Float32Array | null {
    const parts = this.pending;
    this.pending = [];
    if (paused || parts.length === 0) return null;
    const total = parts.reduce((n, p) => n + p.length, 0);
    const out = new Float32Array(total);
    let off = 0;
    for (const p of parts) {
      out.set(p, off);
      off += p.length;
    }
    return out;
  }

  reset(): void {
    this.pending = [];
    this.ring = [];
    this.voicedRun = 0;
    this.silentRun = 0;
    this.speaking = false;
  }
}
