import { panelHelper } from './panelSlots';

const pad2 = (n: number) => String(n).padStart(2, '0');

/** mm:ss of a time in ms, minutes not wrapping into hours; "00:00" for 0 or less. */
function formatElapsedMs(ms: number): string {
  if (!(ms > 0)) return '00:00';
  const total = Math.floor(ms / 1000);
  return `${pad2(Math.floor(total / 60))}:${pad2(total % 60)}`;
}

export const formatElapsed: (ms: number) => string = panelHelper('formatElapsed', formatElapsedMs);
