export interface TextMatch {
  start: number;
  end: number;
}

const escapePattern = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** Every place the query occurs in the text, taken literally and ignoring case; none for a blank query. */
export function findMatches(text: string, query: string): TextMatch[] {
  const needle = query.trim();
  if (!needle || !text) return [];
  const pattern = new RegExp(escapePattern(needle), 'giu');
  const matches: TextMatch[] = [];
  for (const m of text.matchAll(pattern)) matches.push({ start: m.index, end: m.index + m[0].length });
  return matches;
}

/** The next (step 1) or previous (step -1) match, wrapping around at either end. */
export function stepMatch(current: number, count: number, step: 1 | -1): number {
  if (count === 0) return 0;
  return (current + step + count) % count;
}
