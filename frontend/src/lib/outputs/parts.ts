import type { ChannelParts } from './types';

/** The parts with one channel's entry set; a count of 0 or less removes it; no text keeps the earlier text. */
export function withChannelPart(parts: ChannelParts, channelId: string, index: number, count: number, text?: string): ChannelParts {
  if (!(count > 0)) {
    if (!(channelId in parts)) return parts;
    const rest = { ...parts };
    delete rest[channelId];
    return rest;
  }
  const keptText = text ?? parts[channelId]?.text;
  return { ...parts, [channelId]: keptText === undefined ? { index, count } : { index, count, text: keptText } };
}
