// How a paginated channel splits a long verse into the portions it shows one at a time.
// The service paginates with the same rule, so a preview matches what the channel shows.

export interface PortionOptions {
  fontPx: number;
  lineHeight: number;
  boxW: number;
  boxH: number;
  /** Words per portion; unset (or 0) splits by the characters that fit the box. */
  wordsPerPortion?: number | null;
}

const SENTENCE_END = /[.!?:;,]["'”’)\]]*$/;
const endsSentence = (word: string) => SENTENCE_END.test(word);

export function splitVersePortions(text: string, o: PortionOptions): string[] {
  const clean = text.replace(/\s+/g, ' ').trim();
  if (!clean) return [];
  const words = clean.split(' ');
  const out: string[] = [];

  if (o.wordsPerPortion && o.wordsPerPortion > 0) {
    const n = Math.max(1, Math.floor(o.wordsPerPortion));
    const m = Math.max(1, Math.ceil(n / 2));
    let p = 0;
    while (p < words.length) {
      const e = Math.min(p + n, words.length);
      let cut = e;
      for (let c = e; c >= p + m; c--) {
        if (endsSentence(words[c - 1])) {
          cut = c;
          break;
        }
      }
      out.push(words.slice(p, cut).join(' '));
      p = cut;
    }
    return out;
  }

  const f = o.fontPx > 0 ? o.fontPx : 96;
  const lh = o.lineHeight > 0 ? o.lineHeight : 1.4;
  const budget = Math.max(24, Math.floor(o.boxW / (0.52 * f)) * Math.floor(o.boxH / (f * lh)));
  let p = 0;
  while (p < words.length) {
    let len = 0;
    let stop = p;
    let soft = -1;
    while (stop < words.length) {
      const next = len + (stop > p ? 1 : 0) + words[stop].length;
      if (stop > p && next > budget) break;
      len = next;
      stop++;
      if (endsSentence(words[stop - 1]) && len >= budget / 2) soft = stop;
    }
    const cut = soft > p && soft < stop ? soft : stop;
    out.push(words.slice(p, cut).join(' '));
    p = cut;
  }
  return out;
}
