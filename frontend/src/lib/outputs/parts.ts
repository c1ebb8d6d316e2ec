import type { ChannelParts } from './types';

/**
 * The parts with one channel's entry set; a count of 0 or less removes it; no text keeps the
 * earlier text. An entry says which portion of how many is on air, so a portion without a whole
 * count and an index changes nothing.
 */
export function withChannelPart(parts: ChannelParts, channelId: string, index: number | null, count: number, text?: string): ChannelParts {
  if (!(count > 0)) {
    if (!(channelId in parts)) return parts;
    const rest = { ...parts };
    delete rest[channelId];
    return rest;
  }
  if (index === null || !Number.isInteger(index) || index < 0 || !Number.isInteger(count)) return parts;
  const keptText = text ?? parts[channelId]?.text;
  return { ...parts, [channelId]: keptText === undefined ? { index, count } : { index, count, text: keptText } };
}
