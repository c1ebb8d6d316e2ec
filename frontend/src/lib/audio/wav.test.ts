import { describe, expect, it } from 'vitest';
import { encodeWav } from './wav';

describe('encodeWav', () => {
  it('writes the 44-byte header and the samples byte by byte', () => {
    const bytes = new Uint8Array(encodeWav(new Float32Array([0, 0.5, -0.5, 1, -1, 2, -2, 0.00002, -0.00002])));
    const header = [
      ...'RIFF'.split('').map((c) => c.charCodeAt(0)),
      54, 0, 0, 0, // 36 + 18 data bytes
      ...'WAVE'.split('').map((c) => c.charCodeAt(0)),
      ...'fmt '.split('').map((c) => c.charCodeAt(0)),
      16, 0, 0, 0,
      1, 0, // PCM
      1, 0, // mono
      0x80, 0x3e, 0, 0, // 16000
      0x00, 0x7d, 0, 0, // 32000
      2, 0,
      16, 0,
      ...'data'.split('').map((c) => c.charCodeAt(0)),
      18, 0, 0, 0,
    ];
    expect(Array.from(bytes.slice(0, 44))).toEqual(header);
    // 0, 16384, -16384, 32767 (clipped), -32768, 32767, -32768, 0 and 0 (cut toward zero).
    expect(Array.from(bytes.slice(44))).toEqual([
      0, 0, 0x00, 0x40, 0x00, 0xc0, 0xff, 0x7f, 0x00, 0x80, 0xff, 0x7f, 0x00, 0x80, 0, 0, 0, 0,
    ]);
  });

  it('an empty chunk is a bare header', async () => {
    const empty = new DataView(encodeWav(new Float32Array(0)));
    expect(empty.byteLength).toBe(44);
    expect(empty.getUint32(4, true)).toBe(36);
    expect(empty.getUint32(40, true)).toBe(0);
    expect(encodeWav(new Float32Array(4096)).byteLength).toBe(44 + 8192);
  });
});
