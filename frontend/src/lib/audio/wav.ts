export const WAV_HEADER_BYTES = 44;

/** Little-endian 16-bit PCM, mono, 16 kHz: the frame format the service decodes. */
export function encodeWav(samples: Float32Array, sampleRate = 16000): ArrayBuffer {
  const dataLength = samples.length * 2;
  const buf = new ArrayBuffer(WAV_HEADER_BYTES + dataLength);
  const v = new DataView(buf);
  const ascii = (off: number, s: string) => {
    for (let i = 0; i < s.length; i++) v.setUint8(off + i, s.charCodeAt(i));
  };
  ascii(0, 'RIFF');
  v.setUint32(4, 36 + dataLength, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  v.setUint32(16, 16, true);
  v.setUint16(20, 1, true); // PCM
  v.setUint16(22, 1, true); // mono
  v.setUint32(24, sampleRate, true);
  v.setUint32(28, sampleRate * 2, true);
  v.setUint16(32, 2, true);
  v.setUint16(34, 16, true);
  ascii(36, 'data');
  v.setUint32(40, dataLength, true);
  for (let i = 0; i < samples.length; i++) {
    const s = Math.trunc(Math.max(-32768, Math.min(32767, samples[i] * 32768)));
    v.setInt16(WAV_HEADER_BYTES + i * 2, Number.isNaN(s) ? 0 : s, true);
  }
  return buf;
}
