import type { HighlightRange } from '@/lib/theme/types';

const isSpace = (c: string | undefined) => c !== undefined && /\s/.test(c);

/** The word at a click offset as an inclusive range, or null when the click is not on a word. */
export function wordAt(text: string, offset: number): HighlightRange | null {
  const L = text.length;
  if (L === 0) return null;
  let i = Math.min(Math.max(offset, 0), L - 1);
  if (isSpace(text[i])) {
    if (i === 0 || isSpace(text[i - 1])) return null;
    i -= 1;
  }
  let start = i;
  let end = i;
  while (start > 0 && !isSpace(text[start - 1])) start--;
  while (end < L - 1 && !isSpace(text[end + 1])) end++;
  return { start, end };
}

/**
 * The range a mouse selection over the verse body asks to emphasise. Offsets are from the
 * start of the body; null stands for an end outside it.
 */
export function selectionRange(
  text: string,
  anchor: number | null,
  focus: number | null,
  collapsed: boolean,
  shift: boolean,
): HighlightRange | null {
  const L = text.length;
  if (collapsed) {
    if (!shift || anchor === null) return null;
    return wordAt(text, anchor);
  }
  const a = anchor ?? L;
  const b = focus ?? L;
  const lo = Math.min(a, b);
  const hi = Math.max(a, b);
  return hi > lo ? { start: lo, end: hi - 1 } : null;
}

/** Characters from the start of `root` to the given point, or null when the point lies outside it. */
export function offsetWithin(root: Node, node: Node | null, offset: number): number | null {
  if (!node || !root.contains(node)) return null;
  const range = root.ownerDocument!.createRange();
  range.selectNodeContents(root);
  range.setEnd(node, offset);
  return range.toString().length;
}
