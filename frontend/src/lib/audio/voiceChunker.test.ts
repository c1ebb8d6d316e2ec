import { describe, expect, it } from 'vitest';
import { rmsLevel, VoiceChunker } from './voiceChunker';

// Each buffer is tagged through its first sample so chunks can be read back as labels.
// Voiced buffers have level 0.5, silent ones 0.001 (threshold 0.01).
const N = 8;
let serial = 0;
const buf = (voiced: boolean) => {
  const b = new Float32Array(N).fill(voiced ? 0.5 : 0.001);
  b[0] = (voiced ? 0.5 : 0.001) + ++serial * 1e-7;
  return b;
};
type Step = 'v' | 's' | 'tick' | 'pause' | 'resume';

/** Runs a script of buffers and ticks; gives what each tick sent, as v/s labels. */
function run(vad: boolean, script: string): string[] {
  serial = 0;
  const c = new VoiceChunker({ vad });
  const labels = new Map<number, string>();
  const sent: string[] = [];
  let paused = false;
  for (const step of script.split(' ') as Step[]) {
    if (step === 'pause') paused = true;
    else if (step === 'resume') paused = false;
    else if (step === 'tick') {
      const out = c.take(paused);
      if (out) {
        const parts: string[] = [];
        for (let i = 0; i < out.length; i += N) parts.push(labels.get(out[i])!);
        sent.push(parts.join(''));
      }
    } else if (!paused) {
      const b = buf(step === 'v');
      labels.set(b[0], `${step}${serial}`);
      c.push(b);
    }
  }
  return sent;
}

describe('voice detection and chunking', () => {
  it.each([
    ['silence sends nothing', 's s s s s tick', []],
    ['two voiced buffers are not speech yet', 's v v tick', []],
    ['three voiced after silence send the pre-roll silence and the three, once', 's s s v v v tick v tick', ['s3v4v5v6', 'v7']],
    ['pre-roll keeps at most four buffers', 's s v v v tick', ['s2v3v4v5']],
    [
      'ten silent buffers end speech; the first nine are sent',
      'v v v tick s s s s s s s s s s s tick',
      ['v1v2v3', 's4s5s6s7s8s9s10s11s12'],
    ],
    ['a voiced buffer inside speech resets the silent run', 'v v v s s s s s s s s s v s tick', ['v1v2v3s4s5s6s7s8s9s10s11s12v13s14']],
    ['speech restarts after it ended, its pre-roll being the buffer that ended it', 'v v v s s s s s s s s s s tick v v v tick', ['v1v2v3s4s5s6s7s8s9s10s11s12', 's13v14v15v16']],
    ['pausing drops what is pending; resuming sends only new audio', 'v v v v pause tick resume tick v tick', ['v5']],
  ])('with detection: %s', (_n, script, expected) => {
    expect(run(true, script)).toEqual(expected);
  });

  it.each([
    ['every buffer joins, voiced or not', 's v tick s tick tick', ['s1v2', 's3']],
    ['paused ticks drop the pending audio', 's pause tick resume s tick', ['s2']],
  ])('without detection: %s', (_n, script, expected) => {
    expect(run(false, script)).toEqual(expected);
  });

  it('speaking follows the voiced test buffer by buffer without detection, and the run with it', () => {
    const plain = new VoiceChunker({ vad: false });
    plain.push(buf(true));
    expect(plain.speaking).toBe(true);
    plain.push(buf(false));
    expect(plain.speaking).toBe(false);
    const vad = new VoiceChunker({ vad: true });
    vad.push(buf(true));
    vad.push(buf(true));
    expect(vad.speaking).toBe(false);
    vad.push(buf(true));
    expect(vad.speaking).toBe(true);
  });

  it('copies buffers, since the audio graph reuses its own', () => {
    const c = new VoiceChunker({ vad: false });
    const b = new Float32Array([0.25, 0.25]);
    c.push(b);
    b.fill(0);
    expect(Array.from(c.take()!)).toEqual([0.25, 0.25]);
  });

  it.each([
    [[], 0],
    [[0.5, -0.5], 0.5],
    [[0.3, 0.4, 0, 0], 0.25],
  ])('rmsLevel(%j) = %s', (samples, level) => {
    expect(rmsLevel(new Float32Array(samples))).toBeCloseTo(level);
  });
});
